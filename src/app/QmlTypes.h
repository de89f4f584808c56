#pragma once

#include <QQmlEngine>

#include "app/CheckForUpdatesViewModel.h"
#include "models/AppSettings.h"
#include "services/APIService.h"
#include "services/AccessibilityService.h"
#include "services/AudioPlayerService.h"
#include "services/ContentStore.h"
#include "panels/FloatingHUDController.h"
#include "panels/FloatingPanelWindow.h"
#include "panels/OverlayMenuModel.h"
#include "panels/PermissionExplainerController.h"
#include "services/AuthService.h"
#include "services/DictationService.h"
#include "services/DictationStore.h"
#include "services/InstantTTSService.h"
#include "services/UpdateService.h"

// The program's objects that QML receives from C++ (through the application object or a view's
// required properties), registered by name so that QML properties hold them by their own type.
// QML never makes them: they belong to the composition root. Their classes stay free of QML.

struct AppSettingsForeign {
    // Q_GADGET makes moc read the struct, so that the QML macros after it are picked up without
    // the struct being a QObject.
    Q_GADGET
    QML_FOREIGN(AppSettings)
    QML_NAMED_ELEMENT(AppSettings)
    QML_UNCREATABLE("The settings store is made once, at start")
};

// The constructor takes collaborators, which QML could not supply: it creates objects through a
// default constructor.
struct AuthServiceForeign {
    Q_GADGET
    QML_FOREIGN(AuthService)
    QML_NAMED_ELEMENT(AuthService)
    QML_UNCREATABLE("The sign-in session is made once, at start")
};

struct DictationStoreForeign {
    Q_GADGET
    QML_FOREIGN(DictationStore)
    QML_NAMED_ELEMENT(DictationStore)
    QML_UNCREATABLE("The dictation history is made once, at start")
};

// An engine made outside shared() would lack the ReadAloudEffects attached there, so its play and
// speech requests would reach no output.
struct InstantTTSServiceForeign {
    Q_GADGET
    QML_FOREIGN(InstantTTSService)
    QML_NAMED_ELEMENT(InstantTTSService)
    QML_UNCREATABLE("Read-aloud is made once, at start")
};

struct UpdateServiceForeign {
    Q_GADGET
    QML_FOREIGN(UpdateService)
    QML_NAMED_ELEMENT(UpdateService)
    QML_UNCREATABLE("The updater is made once, at start")
};

struct CheckForUpdatesViewModelForeign {
    Q_GADGET
    QML_FOREIGN(CheckForUpdatesViewModel)
    QML_NAMED_ELEMENT(CheckForUpdatesViewModel)
    QML_UNCREATABLE("The update check's menu state belongs to the application object")
};

struct ContentStoreForeign {
    Q_GADGET
    QML_FOREIGN(ContentStore)
    QML_NAMED_ELEMENT(ContentStore)
    QML_UNCREATABLE("The content store is made once, at start")
};

struct APIServiceForeign {
    Q_GADGET
    QML_FOREIGN(APIService)
    QML_NAMED_ELEMENT(APIService)
    QML_UNCREATABLE("The backend client is made once, at start")
};

// The shared player is also tied to the application's quit and to the playback focus after
// construction; another instance would have neither.
struct AudioPlayerServiceForeign {
    Q_GADGET
    QML_FOREIGN(AudioPlayerService)
    QML_NAMED_ELEMENT(AudioPlayerService)
    QML_UNCREATABLE("The library audio player is made once, at start")
};

struct AccessibilityServiceForeign {
    Q_GADGET
    QML_FOREIGN(AccessibilityService)
    QML_NAMED_ELEMENT(AccessibilityService)
    QML_UNCREATABLE("The accessibility bridge is made once, at start")
};

// The shared HUD gets its window content, observers and key monitors only after its constructor
// returns, so construction alone does not yield a working one.
struct FloatingHUDControllerForeign {
    Q_GADGET
    QML_FOREIGN(FloatingHUDController)
    QML_NAMED_ELEMENT(FloatingHUDController)
    QML_UNCREATABLE("The HUD is made once, at start")
};

struct FloatingPanelWindowForeign {
    Q_GADGET
    QML_FOREIGN(FloatingPanelWindow)
    QML_NAMED_ELEMENT(FloatingPanelWindow)
    QML_UNCREATABLE("A panel's window belongs to its controller")
};

struct DictationServiceForeign {
    Q_GADGET
    QML_FOREIGN(DictationService)
    QML_NAMED_ELEMENT(DictationService)
    QML_UNCREATABLE("The dictation is made once, at start")
};

struct PermissionExplainerControllerForeign {
    Q_GADGET
    QML_FOREIGN(PermissionExplainerController)
    QML_NAMED_ELEMENT(PermissionExplainerController)
    QML_UNCREATABLE("The permission explainer is made once, at start")
};

// The overlay's panel factory receives this model by reference, so QML shows a menu that already
// exists and never needs one of its own.
struct OverlayMenuModelForeign {
    Q_GADGET
    QML_FOREIGN(OverlayMenuModel)
    QML_NAMED_ELEMENT(OverlayMenuModel)
    QML_UNCREATABLE("The overlay's menu belongs to the overlay")
};
