/*
 * Turns the state of the text-to-speech service into a tray icon, a tooltip and a menu. A change
 * in the service schedules applyTTSState(), which reduces its flags to one Status, stores it in
 * m_status, then redraws the icon and rebuilds the menu from it. The menu is first worked out as
 * plain MenuItem values, which both the widgets and the left click read, and chosen commands go
 * through perform(). The tray item may be made at construction or much later, so the drawing steps
 * do nothing until it exists while m_status is kept up to date.
 */
#include "app/StatusBarController.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPalette>
#include <QSystemTrayIcon>

#include "foundation/Scheduler.h"
#include "foundation/Text.h"
#include "platform/SystemTray.h"
#include "services/InstantTTSService.h"
#include "theme/IconTable.h"

namespace {

// Longest piece of the text shown in the menu, without the three dots that follow a cut.
constexpr qsizetype currentTextCharacters = 40;

struct StatusTexts {
    const char* symbol;
    const char* toolTip;
    const char* menuTitle;
};

StatusTexts textsFor(StatusBarController::Status status)
{
    switch (status) {
    case StatusBarController::Status::Generating:
        return {"arrow.trianglehead.2.clockwise", "Kelvora - Generating audio...", "Kelvora - Generating..."};
    case StatusBarController::Status::Playing:
        return {"speaker.wave.2.fill", "Kelvora - Playing", "Kelvora - Playing"};
    case StatusBarController::Status::Error:
        return {"exclamationmark.triangle", "Kelvora - Error occurred", "Kelvora - Error"};
    case StatusBarController::Status::Idle:
        // Leaves the switch for the return below, so the function has a result for any value.
        break;
    }
    return {"waveform", "Kelvora - Press Super+Shift+E to read selected text", "Kelvora - Ready"};
}

StatusBarController::MenuItem separator()
{
    StatusBarController::MenuItem item;
    item.isSeparator = true;
    return item;
}

} // namespace

StatusBarController::StatusBarController(InstantTTSService& tts, SystemTray& tray, QObject* parent)
    : QObject(parent), m_tts(tts), m_tray(tray)
{
    // Qt decides once, when its first tray item is made, whether the desktop's tray speaks
    // StatusNotifierItem: the item is made only once a tray is there.
    connect(&m_tray, &SystemTray::appeared, this, &StatusBarController::createStatusItem);
    // Covers a tray that is there already. createStatusItem() returns early once an item exists,
    // so reaching it by both ways still makes one.
    if (m_tray.isAvailable())
        createStatusItem();
    observeTTSState();
}

void StatusBarController::createStatusItem()
{
    if (m_statusItem)
        return;
    m_statusItem = new QSystemTrayIcon(this);
    connect(m_statusItem, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // The commands are worked out at the click, not read from the QMenu, so the click follows
        // the service's present flags.
        if (reason == QSystemTrayIcon::Trigger)
            perform(leftClickAction(menuItems()));
    });
    // Icon, tooltip and menu come from m_status, which may have changed long before the tray
    // appeared, and are set before the item is shown.
    updateIcon();
    buildMenu();
    m_statusItem->show();
}

// Defined here, where QMenu is a complete type: the header only declares it, and the unique_ptr
// needs the whole type to delete it.
StatusBarController::~StatusBarController() = default;

StatusBarController::Status StatusBarController::statusFor(bool isLoading, bool isSpeaking, bool isPaused, bool hasError)
{
    if (hasError)
        return Status::Error;
    if (isLoading)
        return Status::Generating;
    // Paused reading still counts as Playing, so the menu keeps showing the text.
    if (isSpeaking || isPaused)
        return Status::Playing;
    return Status::Idle;
}

QString StatusBarController::symbolFor(Status status)
{
    return QString::fromUtf8(textsFor(status).symbol);
}

QString StatusBarController::toolTipFor(Status status)
{
    return QString::fromUtf8(textsFor(status).toolTip);
}

QList<StatusBarController::MenuItem> StatusBarController::menuItems() const
{
    // m_status dates from the last applyTTSState(), while the other values are read now, so they
    // can briefly disagree.
    return menuItemsFor(m_status, m_tts.isSpeaking(), m_tts.isPaused(), m_tts.currentText());
}

QList<StatusBarController::MenuItem> StatusBarController::menuItemsFor(Status status, bool isSpeaking, bool isPaused,
                                                                       const std::optional<QString>& currentText)
{
    // The title keeps the default Action::None, so it does nothing when clicked although it is
    // enabled.
    QList<MenuItem> items{{QString::fromUtf8(textsFor(status).menuTitle)}};
    if (status == Status::Playing && currentText) {
        const QString& text = *currentText;
        // A text of 50 characters shows its first 40 and "..."; one of exactly 40 is shown whole.
        QString line = Text::prefix(text, currentTextCharacters);
        if (Text::characterCount(text) > currentTextCharacters)
            line += QStringLiteral("...");
        items.append({line, Action::None, false});
    }
    items.append(separator());
    // Depends on the flags, not on the status: an error during speech gives the error title but
    // keeps Pause and Stop.
    if (isSpeaking || isPaused) {
        items.append({isPaused ? QStringLiteral("Resume (Super+Shift+Space)") : QStringLiteral("Pause (Super+Shift+Space)"),
                      Action::TogglePlayback});
        items.append({QStringLiteral("Stop"), Action::StopPlayback});
        items.append(separator());
    }
    items.append({QStringLiteral("Show App"), Action::ShowApp});
    items.append(separator());
    items.append({QStringLiteral("Quit"), Action::Quit, true, false, QStringLiteral("Ctrl+Q")});
    return items;
}

StatusBarController::Action StatusBarController::leftClickAction(const QList<MenuItem>& items)
{
    for (const MenuItem& item : items) {
        // Titles and separators carry Action::None and are passed over. An idle menu therefore
        // yields ShowApp, and one made while speaking yields TogglePlayback.
        if (item.enabled && item.action != Action::None)
            return item.action;
    }
    return Action::None;
}

// Only a tray item shows the menu: without a desktop tray no widget is made at all.
void StatusBarController::buildMenu()
{
    if (!m_statusItem)
        return;
    auto menu = std::make_unique<QMenu>();
    for (const MenuItem& item : menuItems()) {
        if (item.isSeparator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.title);
        action->setEnabled(item.enabled);
        if (!item.shortcut.isEmpty())
            action->setShortcut(QKeySequence(item.shortcut));
        // The action is copied into the lambda because the item lives only as long as this loop.
        if (item.action != Action::None)
            connect(action, &QAction::triggered, this, [this, which = item.action] { perform(which); });
    }
    // The tray does not own the menu. It gets the new one before the assignment below deletes the
    // old one, so it is never left with a deleted menu.
    m_statusItem->setContextMenu(menu.get());
    m_menu = std::move(menu);
}

// Read-aloud's state is taken on a later turn of the event loop, once now and after every change.
void StatusBarController::observeTTSState()
{
    for (auto changed : {&InstantTTSService::isLoadingChanged, &InstantTTSService::isSpeakingChanged, &InstantTTSService::isPausedChanged,
                         &InstantTTSService::errorChanged, &InstantTTSService::currentTextChanged})
        connect(&m_tts, changed, this, [this] { Scheduler::shared().later(this, [this] { applyTTSState(); }); });
    Scheduler::shared().later(this, [this] { applyTTSState(); });
}

void StatusBarController::applyTTSState()
{
    const Status status = statusFor(m_tts.isLoading(), m_tts.isSpeaking(), m_tts.isPaused(), m_tts.error().has_value());
    // Compared before m_status is overwritten. The icon and menu read m_status, so it is stored
    // before they are redrawn, and statusChanged() goes out last, when they already match.
    const bool changed = status != m_status;
    m_status = status;
    updateIcon();
    // Rebuilt even when the status is the same: pausing stays within Playing but turns Pause into
    // Resume.
    buildMenu();
    if (changed)
        emit statusChanged();
}

void StatusBarController::updateIcon()
{
    if (!m_statusItem)
        return;
    const QIcon icon = IconTable::shared().icon(symbolFor(m_status), QGuiApplication::palette().color(QPalette::WindowText));
    // With no icon for the symbol, the previous one stays while the tooltip still changes.
    if (!icon.isNull())
        m_statusItem->setIcon(icon);
    m_statusItem->setToolTip(toolTipFor(m_status));
}

void StatusBarController::showApp()
{
    emit showAppRequested();
}

void StatusBarController::togglePlayback()
{
    m_tts.togglePause();
}

void StatusBarController::stopPlayback()
{
    m_tts.stop();
}

void StatusBarController::perform(Action action)
{
    switch (action) {
    case Action::TogglePlayback:
        togglePlayback();
        break;
    case Action::StopPlayback:
        stopPlayback();
        break;
    case Action::ShowApp:
        showApp();
        break;
    case Action::Quit:
        QCoreApplication::quit();
        break;
    case Action::None:
        break;
    }
}
