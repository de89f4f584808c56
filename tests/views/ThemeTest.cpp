#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "views/Theme.h"

namespace {

class ThemeTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath("defaults.json")};
    NotificationCenter center;
    AppSettings settings{defaults, center};
    Theme theme{settings};
};

// The setting wins; with "system", the desktop's stated scheme; without one, the palette.
TEST_F(ThemeTest, EffectiveAppearance)
{
    const bool paletteIsDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;

    const struct {
        ThemeMode mode;
        Theme::Scheme desktop;
        bool dark;
    } cases[] = {
        {ThemeMode::Dark, Theme::Scheme::Light, true},
        {ThemeMode::Light, Theme::Scheme::Dark, false},
        {ThemeMode::System, Theme::Scheme::Dark, true},
        {ThemeMode::System, Theme::Scheme::Light, false},
        {ThemeMode::System, Theme::Scheme::Unknown, paletteIsDark},
    };
    for (const auto& c : cases) {
        settings.setThemeMode(c.mode);
        theme.setDesktopScheme(c.desktop);
        EXPECT_EQ(theme.isDark(), c.dark) << rawValue(c.mode).toStdString() << " " << int(c.desktop);
        EXPECT_EQ(theme.windowBackground().lightness() < 128, c.dark);
    }
}

TEST_F(ThemeTest, AnnouncesEveryChangeOfThemeOrDesktop)
{
    QSignalSpy changed(&theme, &Theme::appearanceChanged);
    settings.setThemeMode(ThemeMode::Dark);
    theme.setDesktopScheme(Theme::Scheme::Light);
    theme.setDesktopScheme(Theme::Scheme::Light);
    EXPECT_EQ(changed.count(), 2);
}

} // namespace
