/*
 * Chooses the key presses that copy and paste in a window, judging by its window class.
 * clipboardKeysFor() has familyOf() look the class up in a fixed table and turns the resulting
 * family into key chords. Nothing is stored between calls, so supporting another terminal takes
 * just one more table row.
 */
#include "platform/linux/TerminalEmulators.h"

#include <QLatin1StringView>
#include <utility>

#define XK_MISCELLANY
#include <X11/keysymdef.h>

namespace {

// How an application copies and pastes: the desktop's Ctrl+C and Ctrl+V, Ctrl+Shift+C and
// Ctrl+Shift+V, or the xterm family's PRIMARY selection. A web browser is of the desktop's kind:
// text highlighted in its page stays highlighted after another window has taken PRIMARY, and
// only a copy reads it then.
enum class Family { Desktop, ControlShift, Xterm };

// Window classes, lower-cased.
constexpr std::pair<QLatin1StringView, Family> terminals[] = {
    {QLatin1StringView("xterm"), Family::Xterm},
    {QLatin1StringView("uxterm"), Family::Xterm},
    {QLatin1StringView("urxvt"), Family::Xterm},
    {QLatin1StringView("rxvt"), Family::Xterm},
    {QLatin1StringView("aterm"), Family::Xterm},
    {QLatin1StringView("gnome-terminal"), Family::ControlShift},
    {QLatin1StringView("gnome-terminal-server"), Family::ControlShift},
    {QLatin1StringView("kgx"), Family::ControlShift},
    {QLatin1StringView("org.gnome.console"), Family::ControlShift},
    {QLatin1StringView("konsole"), Family::ControlShift},
    {QLatin1StringView("yakuake"), Family::ControlShift},
    {QLatin1StringView("xfce4-terminal"), Family::ControlShift},
    {QLatin1StringView("mate-terminal"), Family::ControlShift},
    {QLatin1StringView("kitty"), Family::ControlShift},
    {QLatin1StringView("alacritty"), Family::ControlShift},
    {QLatin1StringView("org.wezfurlong.wezterm"), Family::ControlShift},
    {QLatin1StringView("tilix"), Family::ControlShift},
    {QLatin1StringView("com.gexperts.tilix"), Family::ControlShift},
    {QLatin1StringView("terminator"), Family::ControlShift},
    {QLatin1StringView("foot"), Family::ControlShift},
    {QLatin1StringView("st"), Family::ControlShift},
    {QLatin1StringView("st-256color"), Family::ControlShift},
    {QLatin1StringView("qterminal"), Family::ControlShift},
    {QLatin1StringView("lxterminal"), Family::ControlShift},
    {QLatin1StringView("sakura"), Family::ControlShift},
    {QLatin1StringView("terminology"), Family::ControlShift},
    {QLatin1StringView("guake"), Family::ControlShift},
    {QLatin1StringView("tilda"), Family::ControlShift},
    {QLatin1StringView("roxterm"), Family::ControlShift},
    {QLatin1StringView("eterm"), Family::ControlShift},
    {QLatin1StringView("deepin-terminal"), Family::ControlShift},
    {QLatin1StringView("io.elementary.terminal"), Family::ControlShift},
};

// The whole name must match, not a part of it: "XTerm" is found as "xterm", but "xterm-256color"
// is not.
Family familyOf(const QString& windowClass)
{
    // Only the argument is lower-cased here, so a table entry containing a capital letter could
    // never match.
    const QString name = windowClass.toLower();
    for (const auto& [terminal, family] : terminals) {
        if (name == terminal)
            return family;
    }
    // Unknown and empty classes end here, which makes the desktop's keys the default for ordinary
    // applications.
    return Family::Desktop;
}

} // namespace

namespace TerminalEmulators {

ClipboardKeys clipboardKeysFor(const QString& windowClass)
{
    switch (familyOf(windowClass)) {
    case Family::Xterm:
        // There is no copy chord for this family, as its highlighted text is already in PRIMARY;
        // Shift+Insert pastes. Callers must therefore expect an empty copy chord. Only this family
        // sets the last value to true.
        return {std::nullopt, {{KeyCode::Shift}, xcb_keysym_t(XK_Insert)}, true};
    case Family::ControlShift:
        // Shift is part of both chords because plain Ctrl+C in a terminal normally interrupts the
        // running program instead of copying.
        return {KeyChord{{KeyCode::Control, KeyCode::Shift}, KeyCode::C},
                {{KeyCode::Control, KeyCode::Shift}, KeyCode::V}};
    // Leaves the switch for the shared return below, so the function still returns a value after
    // the last case. With no default label, a compiler can warn when a new family is not handled
    // here.
    case Family::Desktop:
        break;
    }
    return {KeyChord{{KeyCode::Control}, KeyCode::C}, {{KeyCode::Control}, KeyCode::V}};
}

} // namespace TerminalEmulators
