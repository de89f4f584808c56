/*
 * Builds a UniversalActionService out of members held here and the api, store, clock and auth that
 * come with ContentStoreFixture. The members are constructed with the fixture, the service only in
 * SetUp(), and the engine, the reader and the service all work on the same local.settings.
 */
#pragma once

#include <gtest/gtest.h>
#include <memory>

#include "foundation/ScopedXdgHome.h"
#include "panels/FloatingHUDController.h"
#include "platform/linux/FreedesktopNotificationPresenter.h"
#include "reader/FocusReaderController.h"
#include "services/APIService.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "services/InstantTTSService.h"
#include "services/NotificationService.h"
#include "services/UniversalActionService.h"
#include "support/ContentStoreFixture.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/FakePanelWindow.h"
#include "support/FakePasteboard.h"
#include "support/FakeReaderWindows.h"
#include "support/FakeSoundPlayer.h"

// A signed-in context-action service against the local backend, with the real library store,
// read-aloud engine and reader controller, a HUD on a fake panel and recorded sounds.
class UniversalActionFixture : public ContentStoreFixture {
protected:
    void SetUp() override
    {
        // A fatal failure in the base's set-up returns here, before its pointers are dereferenced,
        // and service stays null.
        ASSERT_NO_FATAL_FAILURE(ContentStoreFixture::SetUp());
        service = std::make_unique<UniversalActionService>(UniversalActionService::Collaborators{
            *api, engine, *store, hud, reader, notifications, sounds, pasteboard, local.settings, *clock, *auth});
    }

    ScopedXdgHome home;
    InstantTTSService engine{&local.settings};
    FakePanelWindow hudWindow;
    // Takes *clock during construction, so the base must already have its clock before SetUp()
    // runs.
    FloatingHUDController hud{hudWindow, *clock};
    FakeReaderWindows windows;
    FakeKeyEventMonitor keys;
    FocusReaderController reader{windows, keys, local.settings, *clock};
    FreedesktopNotificationPresenter presenter;
    NotificationService notifications{presenter};
    FakeSoundPlayer sounds;
    FakePasteboard pasteboard;
    // Declared last, so it is destroyed first, while the members it was built with still exist.
    std::unique_ptr<UniversalActionService> service;
};
