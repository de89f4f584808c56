#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSystemTrayIcon>
#include <memory>
#include <optional>

class InstantTTSService;
class QMenu;
class QSystemTrayIcon;
class SystemTray;

// The tray item: its icon and tooltip show read-aloud's state, and its menu pauses, resumes
// or stops reading, brings the main window forward and quits; a left click does what the
// menu's first command does. Where the desktop has no tray the same state is kept and nothing
// is shown until a tray appears.
class StatusBarController : public QObject {
    Q_OBJECT

public:
    enum class Status { Idle, Generating, Playing, Error };
    enum class Action { None, TogglePlayback, StopPlayback, ShowApp, Quit };

    // One entry of the menu, independent of the widgets that show it.
    struct MenuItem {
        QString title;
        Action action = Action::None;
        bool enabled = true;
        bool isSeparator = false;
        QString shortcut;
        bool operator==(const MenuItem&) const = default;
    };

    static StatusBarController& shared();
    StatusBarController(InstantTTSService& tts, SystemTray& tray, QObject* parent = nullptr);
    ~StatusBarController() override;

    // An error wins over loading, loading over playing.
    static Status statusFor(bool isLoading, bool isSpeaking, bool isPaused, bool hasError);
    static QString symbolFor(Status status);
    static QString toolTipFor(Status status);

    // The menu for a status and read-aloud's state at that moment.
    static QList<MenuItem> menuItemsFor(Status status, bool isSpeaking, bool isPaused,
                                        const std::optional<QString>& currentText);

    // The first command of a menu, which a left click on the item performs.
    static Action leftClickAction(const QList<MenuItem>& items);

    Status status() const { return m_status; }
    // The item in the tray, once there is a tray.
    QSystemTrayIcon* statusItem() const { return m_statusItem.data(); }
    QList<MenuItem> menuItems() const;

    void buildMenu();
    void observeTTSState();
    void updateIcon();

    void showApp();
    void togglePlayback();
    void stopPlayback();

signals:
    void statusChanged();
    // The user asked for the main window.
    void showAppRequested();

private:
    void createStatusItem();
    void applyTTSState();
    void perform(Action action);

    InstantTTSService& m_tts;
    SystemTray& m_tray;
    QPointer<QSystemTrayIcon> m_statusItem;
    std::unique_ptr<QMenu> m_menu;
    Status m_status = Status::Idle;
};
