/*
 * Checks which appearance the theme settles on, when it tells others, and whether its colours can
 * be read in light and dark. The settings supply a mode and the tests play the desktop by setting
 * its scheme; the theme combines the two and the tests read its colours back. The contrast test
 * first flattens translucent colours onto the surface below them and then compares luminances,
 * because a ratio means something for the colour that reaches the eye. The tests in the fixture
 * drive one theme through its settings, so each step starts from the mode and scheme left by the
 * step before.
 */
#include <QGuiApplication>
#include <QPalette>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <cmath>
#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "theme/Theme.h"

namespace {

// Members are built in the order written and destroyed in reverse. The order matters: the defaults
// need the directory's path, the settings hold on to the defaults and the centre, and the theme
// reads the settings. GoogleTest builds a new fixture for each test, so no mode or scheme carries
// over between tests.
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
    // Lightness runs from 0 to 255, so 128 splits it in the middle. The value is read from the
    // running platform, which lets the Unknown row hold on light and dark machines alike.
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
    // Each row sets both inputs, so a row does not depend on the one before it, although the theme
    // is shared.
    for (const auto& c : cases) {
        settings.setThemeMode(c.mode);
        theme.setDesktopScheme(c.desktop);
        EXPECT_EQ(theme.isDark(), c.dark) << rawValue(c.mode).toStdString() << " " << int(c.desktop);
        EXPECT_EQ(theme.windowBackground().lightness() < 128, c.dark);
    }
}

// Three calls give two signals. The new mode counts once, and the desktop's new scheme counts
// although the Dark mode still decides the appearance; naming the same scheme again stays silent.
TEST_F(ThemeTest, AnnouncesEveryChangeOfThemeOrDesktop)
{
    // The spy records from the moment it is connected, so it has to exist before the first change.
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
        // QColor's equality also compares the spec, so the comparisons further down rely on both
        // sides being plain RGB.
        EXPECT_EQ(color.spec(), QColor::Rgb);
        // QColor keeps 16 bits a channel, so a float comes back slightly off and needs a
        // tolerance. This one is still tight enough to catch a colour rounded to 8 bits: 0.13
        // would become 33/255 = 0.1294, which is 0.0006 away.
        EXPECT_NEAR(color.redF(), c.red, 1e-4);
        EXPECT_NEAR(color.greenF(), c.green, 1e-4);
        EXPECT_NEAR(color.blueF(), c.blue, 1e-4);
        EXPECT_EQ(color.alphaF(), 1.0f);
    }

    // The overload without an argument follows the instance's state. The mode has to return to
    // System before the desktop's scheme has a say, since a fixed mode overrides it.
    settings.setThemeMode(ThemeMode::Dark);
    EXPECT_EQ(theme.adaptiveSurfaceColor(), Theme::adaptiveSurfaceColor(Theme::Scheme::Dark));
    settings.setThemeMode(ThemeMode::System);
    theme.setDesktopScheme(Theme::Scheme::Light);
    EXPECT_EQ(theme.adaptiveSurfaceColor(), Theme::adaptiveSurfaceColor(Theme::Scheme::Light));
}

} // namespace

namespace {

// WCAG relative luminance of an opaque colour.
double luminance(const QColor& color)
{
    // Undoes the sRGB curve, with a straight line near black and a power above it. The weights
    // below add up to 1, so white gives 1 and black gives 0.
    auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(color.redF()) + 0.7152 * channel(color.greenF()) + 0.0722 * channel(color.blueF());
}

QColor over(const QColor& top, const QColor& below)
{
    const double a = top.alphaF();
    return QColor::fromRgbF(top.redF() * a + below.redF() * (1 - a), top.greenF() * a + below.greenF() * (1 - a),
                            top.blueF() * a + below.blueF() * (1 - a));
}

// Works on its own copy, so the caller's colour keeps its alpha.
QColor withAlpha(QColor colour, double alpha)
{
    colour.setAlphaF(float(alpha));
    return colour;
}

// Ratio between 1 for equal colours and 21 for black on white: (1 + 0.05) / (0 + 0.05). The text
// is flattened first, so a translucent label is measured as it appears; the surface must already
// be opaque. Taking the larger value as numerator makes light on dark and dark on light count the
// same.
double contrast(const QColor& text, const QColor& surface)
{
    const double a = luminance(over(text, surface));
    const double b = luminance(surface);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// In both appearances: body, secondary and accent text are readable on every surface, white text is
// readable on the accent fills, and cards, fields and selected rows stand apart from what they
// lie on.
TEST_F(ThemeTest, TextIsReadableAndSurfacesStandApartInBothAppearances)
{
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        settings.setThemeMode(mode);
        SCOPED_TRACE(rawValue(mode).toStdString());
        const QColor surface = theme.adaptiveSurfaceColor();
        // 4.5 is the WCAG AA minimum for text of normal size. The row tints are laid over each
        // surface in turn, because the same tint gives a different colour on each.
        for (const QColor& below : {theme.windowBackground(), surface, theme.controlBackground(), theme.textBackground(),
                                    theme.menuBackground()}) {
            EXPECT_GE(contrast(theme.label(), below), 4.5) << below.name().toStdString();
            EXPECT_GE(contrast(theme.secondaryLabel(), below), 4.5) << below.name().toStdString();
            // Flat buttons and links, and the name of a chosen row on its accent tint or a hovered one.
            for (const QColor& under : {below, over(theme.hoveredRow(), below), over(withAlpha(theme.accent(), 0.15), below)})
                EXPECT_GE(contrast(theme.accentText(), under), 4.5) << under.name().toStdString();
        }
        EXPECT_GE(contrast(theme.label(), theme.controlFill()), 4.5);
        EXPECT_GE(contrast(Qt::white, theme.prominentFill()), 4.5);
        EXPECT_GE(contrast(theme.destructiveText(), theme.destructiveFill()), 4.5);
        EXPECT_GE(contrast(theme.destructiveText(), theme.menuBackground()), 4.5);
        EXPECT_GE(contrast(theme.warningText(), theme.windowBackground()), 4.5);
        EXPECT_GE(contrast(theme.warningText(), surface), 4.5);
        // A selected row is flattened before its lightness is read, since lightness ignores alpha
        // and a faint tint would otherwise be judged at full strength.
        const struct {
            QColor above, below;
        } layers[] = {
            {theme.textBackground(), surface},
            {theme.controlBackground(), theme.windowBackground()},
            {over(theme.selectedRow(), surface), surface},
            {theme.menuBackground(), theme.windowBackground()},
        };
        // The difference may go either way, as a layer can be lighter or darker than what it lies
        // on. Values of 240 and 248 pass; 241 and 248 do not.
        for (const auto& layer : layers)
            EXPECT_GE(std::abs(layer.above.lightness() - layer.below.lightness()), 8)
                << layer.above.name().toStdString() << " on " << layer.below.name().toStdString();
    }
}

} // namespace

