#pragma once

#include <gtest/gtest.h>
#include <memory>

#include "services/APIService.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "support/FakeActivationSource.h"
#include "support/SignInFixture.h"

// The library store of a signed-in user of the local backend, in virtual time, told of
// activations by the test. Derived fixtures build on it once its SetUp has passed.
class ContentStoreFixture : public SignInFixture {
protected:
    void SetUp() override
    {
        SignInFixture::SetUp();
        ASSERT_NO_FATAL_FAILURE(waitUntilReady());
        signIn();
        api = std::make_unique<APIService>(network, *auth, backend.baseUrl());
        store = std::make_unique<ContentStore>(*api, tagger, &activation);
    }

    AutoTaggingService tagger;
    FakeActivationSource activation;
    std::unique_ptr<APIService> api;
    std::unique_ptr<ContentStore> store;
};
