#pragma once

#include <QObject>
#include <QStringList>

class FloatingHUDController;
class NotificationCenter;
class StatusBarController;
class UniversalOverlayController;

// Runs the start-up sequence once the windows exist, hands read-hotkey text to read-aloud,
// takes "kelvora" addresses and tears down at termination.
class AppDelegate : public QObject {
    Q_OBJECT

public:
    explicit AppDelegate(NotificationCenter& notifications, QObject* parent = nullptr);

    void applicationDidFinishLaunching();
    void applicationWillTerminate();
    // Addresses the program was opened with, handled one by one in the order given.
    void openURLs(const QStringList& urls);

    void setupServices();
    void setupGlobalHotkeys();
    void unregisterGlobalHotkeys();
    void setupKeyboardShortcuts();
    void stopKeyboardShortcuts();
    void observeReadSelectedText();
    void handleOpenURL(const QString& url);

private:
    NotificationCenter& m_notifications;
    StatusBarController* m_statusBarController = nullptr;
    FloatingHUDController* m_floatingHUD = nullptr;
    UniversalOverlayController* m_overlayController = nullptr;
};
