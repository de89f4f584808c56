#include "platform/linux/TerminalEmulators.h"

#include <QLatin1StringView>

namespace {

// Window classes, lower-cased.
constexpr QLatin1StringView terminalClasses[] = {
    QLatin1StringView("xterm"),
    QLatin1StringView("uxterm"),
    QLatin1StringView("gnome-terminal"),
    QLatin1StringView("gnome-terminal-server"),
    QLatin1StringView("kgx"),
    QLatin1StringView("org.gnome.console"),
    QLatin1StringView("konsole"),
    QLatin1StringView("yakuake"),
    QLatin1StringView("xfce4-terminal"),
    QLatin1StringView("mate-terminal"),
    QLatin1StringView("kitty"),
    QLatin1StringView("alacritty"),
    QLatin1StringView("org.wezfurlong.wezterm"),
    QLatin1StringView("tilix"),
    QLatin1StringView("com.gexperts.tilix"),
    QLatin1StringView("terminator"),
    QLatin1StringView("foot"),
    QLatin1StringView("st"),
    QLatin1StringView("st-256color"),
    QLatin1StringView("urxvt"),
    QLatin1StringView("rxvt"),
    QLatin1StringView("qterminal"),
    QLatin1StringView("lxterminal"),
    QLatin1StringView("sakura"),
    QLatin1StringView("terminology"),
    QLatin1StringView("guake"),
    QLatin1StringView("tilda"),
    QLatin1StringView("roxterm"),
    QLatin1StringView("eterm"),
    QLatin1StringView("deepin-terminal"),
    QLatin1StringView("io.elementary.terminal"),
};

} // namespace

namespace TerminalEmulators {

bool isTerminalEmulator(const QString& windowClass)
{
    const QString name = windowClass.toLower();
    for (QLatin1StringView terminal : terminalClasses) {
        if (name == terminal)
            return true;
    }
    return false;
}

} // namespace TerminalEmulators
