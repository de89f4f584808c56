#pragma once

#include <QFuture>
#include <QObject>
#include <QPointer>
#include <QSize>
#include <functional>
#include <memory>
#include <optional>

#include "panels/PanelKeyboard.h"
#include "platform/AlertPresenter.h"
#include "platform/ContextProbe.h"

class FloatingPanelWindow;
class KeyboardGrab;
class QQmlEngine;
class Scheduler;

// Explains, in a small card in front of the application the user works in, what Kelvora reads
// of that application and why; Continue then checks at once whether Kelvora can now read it
// and says so in an alert. The card floats above the application without taking its focus, so
// that the application is still the one in front when the check runs; while it is up it holds
// the keyboard, as the overlay that opens it does: Tab goes between its buttons, Return presses
// the one with the focus and Escape is Not Now.
//
// The application's name is only ever data: it is looked up in tables, compared and shown,
// never made part of a command.
class PermissionExplainerController : public QObject {
    Q_OBJECT

public:
    // The card's width, and its height until it has measured what it holds.
    static constexpr QSize panelSize{340, 380};
    static constexpr const char* viewFile = "panels/PermissionExplainerView.qml";

    using Completion = std::function<void()>;
    // Reads the application in front, which must be the one named (see
    // ContextDetectionService::probeApplication).
    using Probe = std::function<QFuture<ContextProbe::Answer>(const QString& name)>;
    // The icon of the application with that name (an icon theme name or a path), if any.
    using IconLookup = std::function<std::optional<QString>(const QString& name)>;

    static PermissionExplainerController& shared();
    // Without `keyboardGrab` the card answers the pointer only.
    PermissionExplainerController(QQmlEngine& engine, Scheduler& scheduler, AlertPresenter& alerts, Probe probe,
                                  KeyboardGrab* keyboardGrab,
                                  IconLookup iconLookup = &PermissionExplainerController::appIcon,
                                  QObject* parent = nullptr);
    ~PermissionExplainerController() override;

    // Shows the card for the application `name`; `completion` runs after a successful check,
    // once the user has closed its alert.
    void show(const QString& name, Completion completion = {});
    // Builds and shows the card, closing one still on screen.
    void present(const QString& name, const std::optional<QString>& icon, Completion completion);
    // Takes the card off the screen.
    void dismiss();
    // Checks in the background whether `name` can be read now, then shows the outcome.
    void requestAutomationPermission(const QString& name, Completion completion);

    // The card while it is on screen.
    FloatingPanelWindow* panel() const { return m_panel.get(); }
    bool hasKeyboard() const { return m_keyboard.isHeld(); }

    // The card's buttons; only the card on screen is answered.
    Q_INVOKABLE void onContinue(FloatingPanelWindow* card);
    Q_INVOKABLE void onCancel(FloatingPanelWindow* card);

    static std::optional<QString> appIcon(const QString& name);
    // The symbol drawn for an application without an icon.
    static QString placeholderSymbol(const QString& name);
    static AlertPresenter::Alert successAlert(const QString& name);
    static AlertPresenter::Alert failureAlert(const QString& name);

signals:
    // The card went on screen or off it.
    void panelChanged();

private:
    void handleResult(const ContextProbe::Answer& answer, const QString& name, const Completion& completion);

    QQmlEngine& m_engine;
    Scheduler& m_scheduler;
    AlertPresenter& m_alerts;
    Probe m_probe;
    IconLookup m_iconLookup;
    std::unique_ptr<FloatingPanelWindow> m_panel;
    PanelKeyboard m_keyboard;
    // What the card on screen was shown for.
    QString m_name;
    Completion m_completion;
};
