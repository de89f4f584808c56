#pragma once

#include <memory>

#include "foundation/Paths.h"
#include "foundation/ScopedXdgHome.h"
#include "services/APIService.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "services/DigestService.h"
#include "services/InstantTTSService.h"
#include "support/ContentStoreFixture.h"
#include "support/LogCapture.h"

// A signed-in session on the local backend with the content store and the digest service over
// it: digests kept in a temporary data folder, their speech asked of the backend.
class DigestServiceFixture : public ContentStoreFixture {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(ContentStoreFixture::SetUp());
        service = makeService();
    }

    std::unique_ptr<DigestService> makeService()
    {
        return std::make_unique<DigestService>(Paths::applicationSupport(), speech(), local.settings, tagger, engine);
    }

    DigestService::SpeechRequest speech()
    {
        return [this](QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> settings) {
            return api->generateInstantTTS(text, voiceId, settings);
        };
    }

    ScopedXdgHome home;
    LogCapture log;
    InstantTTSService engine{&local.settings};
    std::unique_ptr<DigestService> service;
};
