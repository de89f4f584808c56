#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "theme/Theme.h"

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

namespace {

// The warm surface: one shade for dark, the other for every other appearance; the property
// follows the effective appearance.
TEST_F(ThemeTest, SurfaceColourOfEachAppearance)
{
    const struct {
        Theme::Scheme appearance;
        float red, green, blue;
    } cases[] = {
        {Theme::Scheme::Dark, 0.13f, 0.125f, 0.12f},
        {Theme::Scheme::Light, 0.96f, 0.96f, 0.95f},
        {Theme::Scheme::Unknown, 0.96f, 0.96f, 0.95f},
    };
    for (const auto& c : cases) {
        const QColor color = Theme::adaptiveSurfaceColor(c.appearance);
        SCOPED_TRACE(int(c.appearance));
        EXPECT_EQ(color.spec(), QColor::Rgb);
        EXPECT_NEAR(color.redF(), c.red, 1e-4);
        EXPECT_NEAR(color.greenF(), c.green, 1e-4);
        EXPECT_NEAR(color.blueF(), c.blue, 1e-4);
        EXPECT_EQ(color.alphaF(), 1.0f);
    }

    settings.setThemeMode(ThemeMode::Dark);
    EXPECT_EQ(theme.adaptiveSurfaceColor(), Theme::adaptiveSurfaceColor(Theme::Scheme::Dark));
    settings.setThemeMode(ThemeMode::System);
    theme.setDesktopScheme(Theme::Scheme::Light);
    EXPECT_EQ(theme.adaptiveSurfaceColor(), Theme::adaptiveSurfaceColor(Theme::Scheme::Light));
}

} // namespace
