// The composition root: each process-wide instance is built here, on first use, with its real
// collaborators, and kept until the process ends. Classes stay ordinary; tests build their own.
#include "app/StatusBarController.h"
#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "panels/FloatingHUDController.h"
#include "platform/linux/FreedesktopNotificationPresenter.h"
#include "panels/UniversalOverlayController.h"
#include "services/AccessibilityService.h"
#include "services/AnalyticsService.h"
#include "services/AuthService.h"
#include "services/InstantTTSService.h"
#include "services/NotificationService.h"
#include "services/UpdateService.h"
#include "views/IconTable.h"
#include "views/Theme.h"

namespace {
// Deliberately never destroyed: the instances live as long as the process.
template <typename T, typename... Args>
T& keep(Args&&... args)
{
    static T* instance = new T(std::forward<Args>(args)...);
    return *instance;
}
} // namespace

AppSettings& AppSettings::shared() { return keep<AppSettings>(UserDefaults::standard(), NotificationCenter::shared()); }
AuthService& AuthService::shared() { return keep<AuthService>(); }
AnalyticsService& AnalyticsService::shared() { return keep<AnalyticsService>(); }
UpdateService& UpdateService::shared() { return keep<UpdateService>(); }
NotificationService& NotificationService::shared() { return keep<NotificationService>(keep<FreedesktopNotificationPresenter>()); }
AccessibilityService& AccessibilityService::shared() { return keep<AccessibilityService>(); }
InstantTTSService& InstantTTSService::shared() { return keep<InstantTTSService>(); }
FloatingHUDController& FloatingHUDController::shared() { return keep<FloatingHUDController>(); }
UniversalOverlayController& UniversalOverlayController::shared() { return keep<UniversalOverlayController>(); }
StatusBarController& StatusBarController::shared() { return keep<StatusBarController>(InstantTTSService::shared()); }
Theme& Theme::shared() { return keep<Theme>(AppSettings::shared()); }
IconTable& IconTable::shared() { return keep<IconTable>(); }
