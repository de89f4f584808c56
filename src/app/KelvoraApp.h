#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QStringList>
#include <QQuickWindow>
#include <memory>

#include "app/AppServices.h"
#include "app/CheckForUpdatesViewModel.h"
#include "app/Desktop.h"
#include "models/AppSettings.h"
#include "services/APIService.h"
#include "services/AccessibilityService.h"
#include "services/AudioPlayerService.h"
#include "services/AuthService.h"
#include "services/ContentStore.h"
#include "services/DictationService.h"
#include "services/DictationStore.h"
#include "services/InstantTTSService.h"
#include "services/UpdateService.h"

class AppDelegate;
class AppState;
class NotificationCenter;

// The application: its state object, its delegate, the main window and the settings window,
// and the menu commands.
class KelvoraApp : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The application object is made once, at start")
    Q_PROPERTY(AppSettings* settings READ settings CONSTANT)
    Q_PROPERTY(AuthService* auth READ auth CONSTANT)
    Q_PROPERTY(DictationStore* dictationStore READ dictationStore CONSTANT)
    Q_PROPERTY(InstantTTSService* readAloud READ readAloud CONSTANT)
    Q_PROPERTY(ContentStore* contentStore READ contentStore CONSTANT)
    Q_PROPERTY(APIService* api READ api CONSTANT)
    Q_PROPERTY(AudioPlayerService* audioPlayer READ audioPlayer CONSTANT)
    // Made by the start-up sequence, in its turn; the main window follows once it is there.
    Q_PROPERTY(AccessibilityService* accessibility READ accessibility NOTIFY accessibilityChanged)
    Q_PROPERTY(DictationService* dictation READ dictation NOTIFY dictationChanged)
    Q_PROPERTY(UpdateService* updates READ updates CONSTANT)
    Q_PROPERTY(CheckForUpdatesViewModel* checkForUpdates READ checkForUpdates NOTIFY checkForUpdatesChanged)

public:
    // `services` are handed on to the delegate.
    KelvoraApp(Desktop desktop, NotificationCenter& notifications, AppServices services, QObject* parent = nullptr);
    ~KelvoraApp() override;

    // Opens the main window, then runs the start-up sequence.
    void launch();
    // Addresses handed to the program, at start or by a later process.
    void openURLs(const QStringList& urls);
    // Shows the main window and asks the window manager to focus it.
    void bringForward();

    Q_INVOKABLE void pasteAndRead();
    Q_INVOKABLE void openSettings();
    Q_INVOKABLE void quit();

    AppSettings* settings() const;
    AuthService* auth() const;
    // The signed-in user's dictation history, made when a window first shows it.
    DictationStore* dictationStore() const { return &DictationStore::shared(); }
    InstantTTSService* readAloud() const { return &InstantTTSService::shared(); }
    ContentStore* contentStore() const { return &ContentStore::shared(); }
    APIService* api() const { return &APIService::shared(); }
    AudioPlayerService* audioPlayer() const { return &AudioPlayerService::shared(); }
    AccessibilityService* accessibility() const { return m_launched ? &AccessibilityService::shared() : nullptr; }
    DictationService* dictation() const { return m_launched ? &DictationService::shared() : nullptr; }
    UpdateService* updates() const;
    // The menu command's model, made once start-up has created the updater.
    CheckForUpdatesViewModel* checkForUpdates() const { return m_checkForUpdates.get(); }
    AppDelegate& delegate() const { return *m_delegate; }
    AppState& state() const { return *m_state; }
    QQmlEngine& engine() { return m_engine; }
    QQuickWindow* mainWindow() const { return m_mainWindow; }
    QQuickWindow* settingsWindow() const { return m_settingsWindow; }

signals:
    void checkForUpdatesChanged();
    void accessibilityChanged();
    void dictationChanged();

private:
    // At a quit, before anything else: the windows and the status item go at once, while the
    // process may still finish its work for a moment.
    void leaveTheScreen();
    void warmUpOnceSignedIn();
    void observeCommands();
    void closeSettingsOnSignOut();
    QObject* createObject(const QString& file);
    QQuickWindow* createWindow(const QString& file);

    Desktop m_desktop;
    NotificationCenter& m_notifications;
    std::unique_ptr<AppDelegate> m_delegate;
    std::unique_ptr<AppState> m_state;
    QQmlEngine& m_engine;
    QPointer<QQuickWindow> m_mainWindow;
    QPointer<QQuickWindow> m_settingsWindow;
    // Ctrl+Q and Ctrl+, for every window of the program.
    std::unique_ptr<QObject> m_shortcuts;
    std::unique_ptr<CheckForUpdatesViewModel> m_checkForUpdates;
    bool m_launched = false;
};
