/*
 * Runs each row of desktop and installed programs through the choice of keyboard settings command
 * twice, first through the static function and then through a pane with its environment, program
 * lookup and launcher replaced, so no real settings program starts.
 */
#include <gtest/gtest.h>

#include "platform/linux/DesktopSettingsPane.h"

namespace {

using Command = DesktopSettingsPane::Command;

// The keyboard settings by desktop and by what is installed; none where nothing fits.
TEST(DesktopSettingsPaneTest, KeyboardSettingsFollowTheDesktopAndItsInstalledProgram)
{
    const QStringList everything{"gnome-control-center", "systemsettings5", "xfce4-keyboard-settings", "cinnamon-settings"};
    const struct {
        // Takes the form of XDG_CURRENT_DESKTOP, a colon-separated list: "ubuntu:GNOME" must give
        // the same command as "GNOME".
        const char* desktops;
        QStringList installed;
        std::optional<Command> command;
    } cases[] = {
        {"GNOME", everything, Command{"gnome-control-center", {"keyboard"}}},
        {"ubuntu:GNOME", everything, Command{"gnome-control-center", {"keyboard"}}},
        {"KDE", everything, Command{"systemsettings5", {"kcm_keyboard"}}},
        {"XFCE", everything, Command{"xfce4-keyboard-settings", {}}},
        {"X-Cinnamon", everything, Command{"cinnamon-settings", {"keyboard"}}},
        {"GNOME", {}, std::nullopt},
        {"MATE", everything, std::nullopt},
        {"", everything, std::nullopt},
        {"i3", everything, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.desktops);
        const auto installed = [&](const QString& program) { return c.installed.contains(program); };
        EXPECT_EQ(DesktopSettingsPane::keyboardCommand(QString::fromLatin1(c.desktops), installed), c.command);

        QProcessEnvironment environment;
        environment.insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QString::fromLatin1(c.desktops));
        // Stays empty unless the pane calls its launcher. The pane is opened even when it reports
        // no settings, so a row without a command, such as MATE, also proves that opening then
        // launches nothing.
        std::optional<Command> launched;
        DesktopSettingsPane pane(environment, installed, [&](const Command& command) { launched = command; });
        EXPECT_EQ(pane.hasKeyboardSettings(), c.command.has_value());
        pane.openKeyboardSettings();
        EXPECT_EQ(launched, c.command);
    }
}

} // namespace
