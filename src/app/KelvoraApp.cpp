#include "app/KelvoraApp.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQuickWindow>
#include <QSystemTrayIcon>

#include "app/AppDelegate.h"
#include "app/AppState.h"
#include "app/LibraryItemOpener.h"
#include "platform/SoundPlayer.h"
#include "platform/linux/MediaBackendWarmup.h"
#include "platform/linux/QuickReaderWindows.h"
#include "reader/ReaderFonts.h"
#include "app/NotificationNames.h"
#include "app/QmlModule.h"
#include "app/StatusBarController.h"
#include "foundation/Log.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "models/AppSettings.h"
#include "platform/Pasteboard.h"
#include "services/AuthService.h"
#include "services/NotificationService.h"
#include "services/UniversalActionService.h"
#include "services/UpdateService.h"
#include "views/MainView.h"
#include "views/WindowPlacement.h"

namespace {
const QString modulePath = QStringLiteral("qrc:/qt-project.org/imports/Kelvora/");
constexpr int pasteLogCharacters = 50;
} // namespace

KelvoraApp::KelvoraApp(Desktop desktop, NotificationCenter& notifications, AppServices services, QObject* parent)
    : QObject(parent),
      m_desktop(desktop),
      m_notifications(notifications),
      m_delegate(std::make_unique<AppDelegate>(desktop, notifications, std::move(services))),
      m_state(std::make_unique<AppState>(AuthService::shared(), AppSettings::shared())),
      m_engine(applicationQmlEngine())
{
    registerKelvoraQmlModule();
    ReaderFonts::registerSubstitutes();
    QuickReaderWindows::setApplicationEngine(&m_engine);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &KelvoraApp::leaveTheScreen);
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, m_delegate.get(),
            &AppDelegate::applicationWillTerminate);
}

KelvoraApp::~KelvoraApp()
{
    delete m_settingsWindow;
    delete m_mainWindow;
}

void KelvoraApp::launch()
{
    // The program lives on in the tray, its hotkeys and its dictation keys when its windows are
    // closed; only Quit (Ctrl+Q, the tray's Quit) ends it.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    m_shortcuts.reset(createObject(QStringLiteral("app/AppShortcuts.qml")));
    m_mainWindow = createWindow(QStringLiteral("app/MainWindow.qml"));
    m_delegate->applicationDidFinishLaunching();
    observeCommands();
    warmUpOnceSignedIn();
    closeSettingsOnSignOut();
    m_launched = true;
    emit accessibilityChanged();
    emit dictationChanged();
    m_checkForUpdates = std::make_unique<CheckForUpdatesViewModel>(UpdateService::shared().updater());
    emit checkForUpdatesChanged();
    connect(&StatusBarController::shared(), &StatusBarController::showAppRequested, this, &KelvoraApp::bringForward);
    connect(&NotificationService::shared(), &NotificationService::activationRequested, this, &KelvoraApp::bringForward);
    connect(&UniversalActionService::shared(), &UniversalActionService::mainWindowRequested, this,
            &KelvoraApp::bringForward);
}

// "Paste and Read" does with the clipboard's text what the main window's paste command does,
// reading a saved page aloud as well; a "kelvora://read/<id>" address opens that library item in
// the reader.
void KelvoraApp::observeCommands()
{
    m_notifications.addObserver(
        NotificationName::pasteFromClipboard,
        [this](const QVariantMap& userInfo) {
            auto* mainView = m_mainWindow ? m_mainWindow->findChild<MainView*>() : nullptr;
            const QVariant text = userInfo.value(QStringLiteral("text"));
            if (mainView && text.typeId() == QMetaType::QString)
                mainView->readPastedText(text.toString());
        },
        this, NotificationCenter::Delivery::Queued);
    m_notifications.addObserver(
        NotificationName::loadContent,
        [](const QVariantMap& userInfo) {
            const QVariant id = userInfo.value(QStringLiteral("contentId"));
            if (id.typeId() == QMetaType::QString)
                LibraryItemOpener::shared().open(id.toString());
        },
        this, NotificationCenter::Delivery::Queued);
}

// Only a signed-in user reaches the library's audio, the reader and dictation's sounds: the media
// framework, the reader's QML and the sounds warm up from the sign-in on, and the sign-in screen
// carries none of it.
void KelvoraApp::warmUpOnceSignedIn()
{
    AuthService& auth = m_state->auth();
    SoundPlayer& sounds = m_desktop.sounds;
    const auto warmWhenSignedIn = [&auth, &sounds] {
        if (!auth.isLoggedIn())
            return;
        MediaBackendWarmup::start();
        QuickReaderWindows::prepare();
        sounds.prepare();
    };
    connect(&auth, &AuthService::isLoggedInChanged, this, warmWhenSignedIn);
    warmWhenSignedIn();
}

// The settings are the signed-in user's: a sign-out, from their account page, the library's
// account menu or an expired session, closes them (and the sheets over them) rather than leave
// them over the sign-in screen. The session announces its state also when it stays the same (its
// first load finding no session, while the settings may already be open): only a signed-in user
// turning signed out is a sign-out.
void KelvoraApp::closeSettingsOnSignOut()
{
    AuthService& auth = m_state->auth();
    connect(&auth, &AuthService::isLoggedInChanged, this, [this, &auth, wasLoggedIn = auth.isLoggedIn()]() mutable {
        const bool signedOut = wasLoggedIn && !auth.isLoggedIn();
        wasLoggedIn = auth.isLoggedIn();
        if (signedOut && m_settingsWindow)
            m_settingsWindow->close();
    });
}

void KelvoraApp::openURLs(const QStringList& urls)
{
    if (urls.isEmpty())
        bringForward();
    m_delegate->openURLs(urls);
}

void KelvoraApp::bringForward()
{
    if (!m_mainWindow)
        return;
    m_mainWindow->show();
    m_mainWindow->raise();
    m_mainWindow->requestActivate();
}

void KelvoraApp::pasteAndRead()
{
    const std::optional<QString> text = m_desktop.pasteboard.string();
    if (!text || text->isEmpty()) {
        Log::line(QStringLiteral("Paste"), QStringLiteral("No text in clipboard"));
        return;
    }
    Log::line(QStringLiteral("Paste"),
              QStringLiteral("Got text from clipboard: ") + Text::prefix(*text, pasteLogCharacters) + QStringLiteral("..."));
    m_notifications.post(NotificationName::pasteFromClipboard, {{QStringLiteral("text"), *text}});
}

void KelvoraApp::openSettings()
{
    if (!m_settingsWindow) {
        m_settingsWindow = createWindow(QStringLiteral("app/SettingsWindow.qml"));
        if (!m_settingsWindow)
            return;
        // However it is closed, the window goes: the next opening starts afresh on General.
        // (By name: the signal's event type is private to Qt Quick.)
        connect(m_settingsWindow, SIGNAL(closing(QQuickCloseEvent*)), m_settingsWindow, SLOT(deleteLater()));
        WindowPlacement::place(m_settingsWindow, m_mainWindow);
    }
    m_settingsWindow->show();
    m_settingsWindow->raise();
    m_settingsWindow->requestActivate();
}

void KelvoraApp::quit()
{
    QCoreApplication::quit();
}

void KelvoraApp::leaveTheScreen()
{
    for (QWindow* window : QGuiApplication::topLevelWindows())
        window->hide();
    if (QSystemTrayIcon* item = m_launched ? StatusBarController::shared().statusItem() : nullptr)
        item->hide();
}

AppSettings* KelvoraApp::settings() const
{
    return &m_state->settings();
}

AuthService* KelvoraApp::auth() const
{
    return &m_state->auth();
}

UpdateService* KelvoraApp::updates() const
{
    return &UpdateService::shared();
}

QObject* KelvoraApp::createObject(const QString& file)
{
    QQmlComponent component(&m_engine, QUrl(modulePath + file));
    QObject* object = component.createWithInitialProperties({{QStringLiteral("app"), QVariant::fromValue(this)}});
    if (!object)
        Log::line(QStringLiteral("App"), QStringLiteral("Could not open %1: %2").arg(file, component.errorString()));
    return object;
}

QQuickWindow* KelvoraApp::createWindow(const QString& file)
{
    QObject* object = createObject(file);
    auto* window = qobject_cast<QQuickWindow*>(object);
    if (!window)
        delete object;
    return window;
}
