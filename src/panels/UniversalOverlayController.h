#pragma once

#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>

#include "foundation/Scheduler.h"
#include "panels/PanelKeyboard.h"
#include "platform/ClickMonitor.h"
#include "platform/KeyboardGrab.h"
#include "models/AppContext.h"

class FloatingPanelWindow;
class HotkeyRegistrar;
class QQmlEngine;
class OverlayMenuModel;
class UniversalActionService;

// The context action overlay: a small panel beside the pointer listing what can be done with
// what the application in front shows. It floats above that application without taking its
// focus, fades in and out, and goes after 10 s without interaction. The panel is built at the
// first show and kept. While it is up it holds the keyboard: Up, Down and Return move through
// the menu, Escape closes it, the global hotkeys still work, other keys go nowhere.
class UniversalOverlayController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible NOTIFY isVisibleChanged)

public:
    static constexpr int panelWidth = 280;
    static constexpr int maxPanelHeight = 400;
    // However wide a row would like to be: longer titles are elided.
    static constexpr int maxPanelWidth = 400;
    static constexpr int dismissTimeoutMs = 10000;
    static constexpr int fadeMs = 150;
    // Room for the panel's shadow: its blur and how far it falls.
    static constexpr int shadowMargin = 16;
    static constexpr const char* viewFile = "panels/OverlayMenuView.qml";
    static constexpr const char* windowTitle = "Kelvora Actions";

    // Builds the panel's window with the menu view for `menu`; nothing when it cannot.
    using PanelFactory = std::function<std::unique_ptr<FloatingPanelWindow>(OverlayMenuModel& menu)>;
    struct Collaborators {
        Scheduler& scheduler;
        PanelFactory makePanel;
        // The actions the menu's rows run; none in tests that only look at the overlay.
        UniversalActionService* actionService = nullptr;
        std::function<void(const QString& appName)> enableAccess;
        // Takes the keyboard while the overlay is up; none: the keys stay where they are.
        KeyboardGrab* keyboardGrab = nullptr;
        // Clicks elsewhere close the overlay; none: only its own ways out do.
        ClickMonitor* clicks = nullptr;
        // The hotkeys, whose own grab keeps the keyboard while the key that opened the overlay
        // is held; none: every grab held elsewhere counts against the limit below.
        const HotkeyRegistrar* hotkeys = nullptr;
    };
    // Gets each key combination the menu does not use; true when it was a global hotkey, which
    // its own grab cannot see while the overlay holds the keyboard.
    using HotkeyHandler = std::function<bool(QKeyCombination)>;
    // How long and how often the keyboard is asked for while someone else holds it. The
    // hotkey's own grab is waited out however long its key is held.
    static constexpr int grabRetryMs = PanelKeyboard::retryMs;
    static constexpr int grabLimitMs = PanelKeyboard::limitMs;

    static UniversalOverlayController& shared();
    // The program's panel: the menu view in a floating window of `engine`.
    static std::unique_ptr<FloatingPanelWindow> makePanel(QQmlEngine& engine, OverlayMenuModel& menu);
    explicit UniversalOverlayController(Collaborators collaborators, QObject* parent = nullptr);
    ~UniversalOverlayController() override;

    // True from the start of the fade-in to the end of the fade-out.
    bool isVisible() const { return m_isVisible; }
    const std::optional<AppContext>& currentContext() const { return m_currentContext; }
    OverlayMenuModel& menu() const { return *m_menu; }
    FloatingPanelWindow* panel() const { return m_panel.get(); }

    void show(const AppContext& context);
    void hide();
    void resetDismissTimer();
    bool hasKeyboard() const { return m_keyboard.isHeld(); }
    void setHotkeyHandler(HotkeyHandler handler) { m_hotkey = std::move(handler); }

    // Where a panel of `size` opens for the pointer at `pointer` on the work area `visible`:
    // right of and below the pointer, else left of or above it, kept inside the work area.
    static QPoint panelOrigin(QPoint pointer, QSize size, QRect visible);
    // A screen as placing sees it: all of it, and the part windows may use.
    struct ScreenArea {
        QRect geometry;
        QRect available;
    };
    // The work area of the screen under `pointer` among `screens`, else that of the first (the
    // primary); none without screens. Asked at each placing, so a screen unplugged meanwhile is
    // simply not among them.
    static QRect workArea(QPoint pointer, const QList<ScreenArea>& screens);

signals:
    void isVisibleChanged();

private:
    void createPanel();
    void updatePanelContent();
    void positionPanel();
    void animateIn();
    void setVisible(bool visible);
    void removeEventMonitors();
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool handleKey(QKeyCombination key);
    QSize panelSize() const;

    Scheduler& m_scheduler;
    PanelFactory m_makePanel;
    std::unique_ptr<OverlayMenuModel> m_menu;
    std::unique_ptr<FloatingPanelWindow> m_panel;
    std::optional<Scheduler::TimerId> m_dismissTimer;
    std::optional<Scheduler::TimerId> m_fadeOut;
    PanelKeyboard m_keyboard;
    ClickMonitor* m_clicks;
    HotkeyHandler m_hotkey;
    bool m_isVisible = false;
    std::optional<AppContext> m_currentContext;
    // Where the pointer was when the overlay opened: the panel stays beside it as it resizes.
    QPoint m_pointer;
};
