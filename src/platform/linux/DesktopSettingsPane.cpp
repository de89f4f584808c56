/*
 * Opens the keyboard settings of the running desktop with that desktop's own program. The
 * constructor picks the command once, from the environment and the programs found installed, and
 * opening only launches that choice. A program installed later is therefore not noticed by an
 * existing object.
 */
#include "platform/linux/DesktopSettingsPane.h"

#include <QProcess>
#include <QStandardPaths>

namespace {

// A desktop may have several rows, tried in order: on KDE "systemsettings5" is used only when
// "systemsettings" is not installed.
struct DesktopKeyboard {
    const char* desktop;
    const char* program;
    QStringList arguments;
};

// Each desktop's keyboard settings, by the names XDG_CURRENT_DESKTOP uses.
const DesktopKeyboard kKeyboards[] = {
    {"GNOME", "gnome-control-center", {QStringLiteral("keyboard")}},
    {"Unity", "gnome-control-center", {QStringLiteral("keyboard")}},
    {"KDE", "systemsettings", {QStringLiteral("kcm_keyboard")}},
    {"KDE", "systemsettings5", {QStringLiteral("kcm_keyboard")}},
    {"XFCE", "xfce4-keyboard-settings", {}},
    {"MATE", "mate-keyboard-properties", {}},
    {"X-Cinnamon", "cinnamon-settings", {QStringLiteral("keyboard")}},
    {"LXQt", "lxqt-config-input", {}},
};

} // namespace

DesktopSettingsPane::DesktopSettingsPane(const QProcessEnvironment& environment, Finder installed, Launcher launch)
    : m_keyboard(keyboardCommand(environment.value(QStringLiteral("XDG_CURRENT_DESKTOP")), installed)),
      m_launch(std::move(launch))
{
}

std::optional<DesktopSettingsPane::Command> DesktopSettingsPane::keyboardCommand(const QString& currentDesktops,
                                                                                 const Finder& installed)
{
    // The variable may list several desktops separated by colons, and their order counts before
    // the table's: "ubuntu:GNOME" finds no row for "ubuntu" and goes on to "GNOME". A desktop
    // whose program is not installed is passed over in the same way.
    for (const QString& desktop : currentDesktops.split(u':', Qt::SkipEmptyParts)) {
        for (const DesktopKeyboard& keyboard : kKeyboards) {
            const QString program = QString::fromLatin1(keyboard.program);
            if (desktop.compare(QLatin1String(keyboard.desktop), Qt::CaseInsensitive) == 0 && installed(program))
                return Command{program, keyboard.arguments};
        }
    }
    return std::nullopt;
}

void DesktopSettingsPane::openKeyboardSettings()
{
    // Without a known desktop and an installed program there is no command, and the call does
    // nothing.
    if (m_keyboard)
        m_launch(*m_keyboard);
}

bool DesktopSettingsPane::isOnPath(const QString& program)
{
    return !QStandardPaths::findExecutable(program).isEmpty();
}

void DesktopSettingsPane::startDetached(const Command& command)
{
    // Detached, so the settings window stays open when this program ends.
    QProcess::startDetached(command.program, command.arguments);
}
