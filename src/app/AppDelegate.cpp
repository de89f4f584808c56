#include "app/AppDelegate.h"

#include <QRegularExpression>
#include <QUrl>

#include "app/NotificationNames.h"
#include "app/StatusBarController.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "panels/FloatingHUDController.h"
#include "panels/UniversalOverlayController.h"
#include "services/AccessibilityService.h"
#include "services/AnalyticsService.h"
#include "services/InstantTTSService.h"
#include "services/NotificationService.h"
#include "services/UpdateService.h"

namespace {

const QString scheme = QStringLiteral("kelvora");
const QString readHost = QStringLiteral("read");
// Far beyond any real content address; longer ones are refused rather than posted.
constexpr qsizetype maximumUrlLength = 8192;

// The host exactly as written: QUrl lower-cases it, and "READ" is not our host.
QString rawHost(const QString& url)
{
    const qsizetype start = url.indexOf(QLatin1String("://"));
    if (start < 0)
        return {};
    QString authority = url.mid(start + 3);
    const qsizetype end = authority.indexOf(QRegularExpression(QStringLiteral("[/?#]")));
    if (end >= 0)
        authority.truncate(end);
    const qsizetype at = authority.lastIndexOf(QLatin1Char('@'));
    if (at >= 0)
        authority.remove(0, at + 1);
    const qsizetype colon = authority.indexOf(QLatin1Char(':'));
    if (colon >= 0)
        authority.truncate(colon);
    return authority;
}

// The path split as the desktop splits it: "/" first, then each non-empty segment.
QStringList pathComponents(const QString& path)
{
    QStringList components;
    if (path.startsWith(QLatin1Char('/')))
        components.append(QStringLiteral("/"));
    components.append(path.split(QLatin1Char('/'), Qt::SkipEmptyParts));
    return components;
}

QString contentId(const QString& url)
{
    if (url.size() > maximumUrlLength || !url.startsWith(scheme + QLatin1Char(':')) || rawHost(url) != readHost)
        return {};
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return {};
    const QString path = parsed.path(QUrl::FullyDecoded);
    const QStringList components = pathComponents(path);
    if (components.size() > 1)
        return components.at(1);
    return QString(path).remove(QLatin1Char('/'));
}

} // namespace

AppDelegate::AppDelegate(NotificationCenter& notifications, QObject* parent)
    : QObject(parent), m_notifications(notifications)
{
}

void AppDelegate::applicationDidFinishLaunching()
{
    setupServices();
}

void AppDelegate::applicationWillTerminate()
{
    unregisterGlobalHotkeys();
    stopKeyboardShortcuts();
}

void AppDelegate::openURLs(const QStringList& urls)
{
    for (const QString& url : urls)
        handleOpenURL(url);
}

void AppDelegate::setupServices()
{
    AnalyticsService::shared().setup();
    AnalyticsService::shared().capture(QStringLiteral("app_launched"));
    UpdateService::shared();
    NotificationService::shared();
    setupGlobalHotkeys();
    setupKeyboardShortcuts();
    observeReadSelectedText();
    m_statusBarController = &StatusBarController::shared();
    m_floatingHUD = &FloatingHUDController::shared();
    m_overlayController = &UniversalOverlayController::shared();
    if (!AccessibilityService::shared().checkPermission())
        Log::line(QStringLiteral("App"), QStringLiteral("Accessibility permission not granted - hotkey capture may be limited"));
}

// The global hotkeys are registered here once the X11 hotkey grabber exists.
void AppDelegate::setupGlobalHotkeys() {}
void AppDelegate::unregisterGlobalHotkeys() {}

// The dictation shortcut monitor is started and stopped here once it exists.
void AppDelegate::setupKeyboardShortcuts() {}
void AppDelegate::stopKeyboardShortcuts() {}

void AppDelegate::observeReadSelectedText()
{
    m_notifications.addObserver(
        NotificationName::readSelectedText,
        [](const QVariantMap& userInfo) {
            const QVariant text = userInfo.value(QStringLiteral("text"));
            if (text.typeId() == QMetaType::QString)
                InstantTTSService::shared().speak(text.toString());
        },
        this, NotificationCenter::Delivery::Queued);
}

void AppDelegate::handleOpenURL(const QString& url)
{
    const QString id = contentId(url);
    if (!id.isEmpty())
        m_notifications.post(NotificationName::loadContent, {{QStringLiteral("contentId"), id}});
}
