#pragma once

#include <QObject>

class QWindow;

// Whether the user works in one of Kelvora's own windows (the main window, the settings, the
// reader). Floating panels never count, not even while one takes the keyboard: Qt calls the
// application active when the overlay grabs the keys, though the user is still in another
// application. Reports as QGuiApplication does, so that it can stand in for it.
class ApplicationActivation : public QObject {
    Q_OBJECT

public:
    static ApplicationActivation& shared();
    // Follows the focus window of the application from now on.
    explicit ApplicationActivation(QObject* parent = nullptr);

    bool isActive() const { return m_isActive; }
    // A window of ours the user works in, not a floating panel.
    static bool isUserWindow(const QWindow* window);

signals:
    void applicationStateChanged(Qt::ApplicationState state);

private:
    void focusWindowChanged(QWindow* window);

    bool m_isActive = false;
};
