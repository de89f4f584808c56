/*
 * Puts up a card about one application, checks after Continue whether that application can be
 * read, and reports the outcome in an alert. A request goes from show, which looks up the icon and
 * queues the rest, to present, which builds the window and loads its QML. The buttons come back
 * through onContinue and onCancel. m_panel, m_name and m_completion belong together: present sets
 * them once the content has loaded, and dismiss empties them. The check itself runs after the card
 * is gone, so it carries its own copies of the name and completion.
 */
#include "panels/PermissionExplainerController.h"

#include <QFileInfo>
#include <QFutureWatcher>
#include <QIcon>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <cmath>

#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "panels/AppIconImageProvider.h"
#include "panels/FloatingPanelWindow.h"
#include "platform/linux/ContextApplications.h"
#include "platform/linux/DesktopEntries.h"

namespace {

constexpr int cornerRadius = 16;
// Room for the card's shadow: its blur and how far it falls.
constexpr int shadowMargin = 30;

void log(const QString& message)
{
    Log::line(QStringLiteral("PermissionExplainer"), message);
}

} // namespace

PermissionExplainerController::PermissionExplainerController(QQmlEngine& engine, Scheduler& scheduler,
                                                             AlertPresenter& alerts, Probe probe,
                                                             KeyboardGrab* keyboardGrab, IconLookup iconLookup,
                                                             QObject* parent)
    : QObject(parent), m_engine(engine), m_scheduler(scheduler), m_alerts(alerts), m_probe(std::move(probe)),
      m_iconLookup(std::move(iconLookup)), m_keyboard(scheduler, keyboardGrab)
{
    // Installed before a card exists, because present hands the QML image sources made by this
    // provider.
    AppIconImageProvider::install(engine);
}

// Defined here because the header only forward-declares FloatingPanelWindow, and unique_ptr needs
// the complete type to delete one.
PermissionExplainerController::~PermissionExplainerController() = default;

void PermissionExplainerController::show(const QString& name, Completion completion)
{
    // Calling an empty std::function would throw, so a missing lookup counts as no icon and the
    // card gets an empty appIcon beside its placeholder symbol.
    std::optional<QString> icon = m_iconLookup ? m_iconLookup(name) : std::nullopt;
    // The queued call owns copies of the name, icon and completion, since the parameters of show
    // are gone by the time it runs.
    m_scheduler.later(this, [this, name, icon = std::move(icon), completion = std::move(completion)] {
        present(name, icon, completion);
    });
}

void PermissionExplainerController::present(const QString& name, const std::optional<QString>& icon,
                                            Completion completion)
{
    // A card still up would otherwise stay on screen for good, its buttons acting on this one.
    dismiss();
    // Built in a local first: if the content fails to load, the window is destroyed on return and
    // m_panel, m_name and m_completion stay empty. The earlier card is gone by then all the same.
    auto panel = std::make_unique<FloatingPanelWindow>(m_engine);
    panel->quickWindow()->setTitle(QStringLiteral("Kelvora"));
    panel->setCornerRadius(cornerRadius);
    panel->setShadowMargin(shadowMargin);
    panel->setIgnoresMouseEvents(false);
    const bool loaded = panel->setContent(
        QString::fromLatin1(viewFile),
        {{QStringLiteral("explainer"), QVariant::fromValue(this)},
         {QStringLiteral("appName"), name},
         {QStringLiteral("appIcon"), icon ? AppIconImageProvider::source(*icon) : QString()},
         {QStringLiteral("ownIcon"), AppIconImageProvider::ownSource()},
         {QStringLiteral("placeholderSymbol"), placeholderSymbol(name)}});
    if (!loaded)
        return;
    m_panel = std::move(panel);
    m_name = name;
    m_completion = std::move(completion);
    // The card is as tall as what it holds, which it knows once its texts are laid out at its
    // width: the panel follows it, centred, with no empty band in it.
    FloatingPanelWindow* shown = m_panel.get();
    // Captures the window itself and not m_panel, which dismiss empties while the window lives on
    // until its deferred deletion. A late height change then still finds a valid pointer.
    const auto fit = [shown] {
        // Rounded up so that a fraction of a pixel is not cut off: 301.2 becomes 302. A height of
        // 0, before anything is measured, falls back to 380.
        const int height = int(std::ceil(shown->content()->implicitHeight()));
        shown->centre(QSize(panelSize.width(), height > 0 ? height : panelSize.height()));
    };
    // The window is the context object, so the connection ends with it. The signal reports only
    // later changes, hence the direct call to fit that follows.
    connect(shown->content(), &QQuickItem::implicitHeightChanged, shown, fit);
    fit();
    m_panel->orderFront();
    m_keyboard.take(*m_panel->quickWindow(),
                    [] { log(QStringLiteral("Could not take the keyboard; the card answers the pointer only")); });
    emit panelChanged();
}

// A click still under way as its card went does nothing.
void PermissionExplainerController::onContinue(FloatingPanelWindow* card)
{
    // The null test matters when no card is up: a null card would then equal the empty m_panel and
    // start a check with no name.
    if (!card || card != m_panel.get())
        return;
    // Copied before dismiss, which clears both members. The card goes first, so that it is off the
    // screen and has given back the keyboard when the check starts.
    const QString name = m_name;
    const Completion completion = m_completion;
    dismiss();
    requestAutomationPermission(name, completion);
}

// Drops the completion without running it, since dismiss clears it.
void PermissionExplainerController::onCancel(FloatingPanelWindow* card)
{
    if (card && card == m_panel.get())
        dismiss();
}

void PermissionExplainerController::dismiss()
{
    if (!m_panel)
        return;
    // Ownership is given up before anything else, so panel() is already null for whoever reacts to
    // panelChanged, and a late click from this card no longer matches in onContinue or onCancel.
    FloatingPanelWindow* panel = m_panel.release();
    m_name.clear();
    m_completion = {};
    m_keyboard.release();
    panel->orderOut();
    // Later: the card's own button may be what closes it.
    panel->deleteLater();
    emit panelChanged();
}

void PermissionExplainerController::requestAutomationPermission(const QString& name, Completion completion)
{
    // One watcher for each check, so overlapping checks keep their own name and completion. As a
    // child of the controller it dies with it, and no result is then delivered.
    auto* watcher = new QFutureWatcher<ContextProbe::Answer>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, name, completion = std::move(completion)] {
        // Deletion is deferred because this runs inside the watcher's own signal; the result can
        // still be read on the next line.
        watcher->deleteLater();
        handleResult(watcher->result(), name, completion);
    });
    // Set after the connection, so that a future which has already finished is still reported.
    watcher->setFuture(m_probe(name));
}

void PermissionExplainerController::handleResult(const ContextProbe::Answer& answer, const QString& name,
                                                 const Completion& completion)
{
    // A check that could not even start is a failure the user is told about, like any other.
    if (!answer.startError.isEmpty())
        log(QStringLiteral("Failed to run osascript: ") + answer.startError);
    if (answer.startError.isEmpty() && answer.exitStatus == 0) {
        // The completion waits for the alert's callback and may be empty, as it is by default. On
        // the failure path it is dropped.
        m_alerts.present(successAlert(name), [completion](int) {
            if (completion)
                completion();
        });
        return;
    }
    m_alerts.present(failureAlert(name), {});
}

std::optional<QString> PermissionExplainerController::appIcon(const QString& name)
{
    const std::optional<QString> icon = DesktopEntries::iconFor(ContextApplications::windowClasses(name));
    if (!icon)
        return std::nullopt;
    // An absolute path is checked as a file, any other value as an icon theme name. An icon that
    // cannot be found becomes nullopt, so the card shows its placeholder and not a blank picture.
    const bool found = icon->startsWith(u'/') ? QFileInfo::exists(*icon) : QIcon::hasThemeIcon(*icon);
    return found ? icon : std::nullopt;
}

// Matches the whole name without regard to case: "Safari" gives "globe", but "Safari Beta" matches
// no list and gives "app".
QString PermissionExplainerController::placeholderSymbol(const QString& name)
{
    const QString lower = name.toLower();
    static const QStringList browsers{"google chrome", "safari", "arc", "firefox", "brave", "edge"};
    static const QStringList mailClients{"mail", "microsoft outlook"};
    static const QStringList documentViewers{"preview", "adobe acrobat reader"};
    if (browsers.contains(lower))
        return QStringLiteral("globe");
    if (mailClients.contains(lower))
        return QStringLiteral("envelope");
    if (documentViewers.contains(lower))
        return QStringLiteral("doc.fill");
    return QStringLiteral("app");
}

AlertPresenter::Alert PermissionExplainerController::successAlert(const QString& name)
{
    return {AlertPresenter::Style::informational, QStringLiteral("Connected to ") + name + u'!',
            QStringLiteral("You can now use Super+E to read articles. Try it now!"), {QStringLiteral("Got it")}};
}

// The name is joined in by concatenation, so a percent sign in it is shown as it stands.
AlertPresenter::Alert PermissionExplainerController::failureAlert(const QString& name)
{
    const QString quoted = u'"' + name + u'"';
    return {AlertPresenter::Style::warning, QStringLiteral("One More Step"),
            QStringLiteral("Kelvora could not read the page or document in ") + quoted +
                QStringLiteral(".\n\n1. Bring ") + quoted +
                QStringLiteral(" to the front with the page or document open\n2. Press Super+E again\n3. Or select "
                               "the text you want and press Super+E"),
            {QStringLiteral("OK")}};
}
