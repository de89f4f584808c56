// Chinese, Japanese and Korean text in a list of the main window, drawn in the program's own face
// and grabbed from the X server as a person would see it, in both appearances.
#include <QGuiApplication>
#include <QQuickItem>
#include <QScopeGuard>
#include <QTest>
#include <gtest/gtest.h>

#include "models/AppSettings.h"
#include "models/ContentItem.h"
#include "support/MissingGlyphs.h"
#include "support/QuickWindowHost.h"
#include "support/ScreenInk.h"
#include "support/X11Screenshot.h"
#include "views/LibraryPreviewRow.h"
#include "theme/Theme.h"

namespace {

// Renders one list row, its title mixing three scripts, once per theme mode, and checks the title
// twice: by the ink in the grabbed image, and by looking its characters up in the font the title
// item reports.
TEST(CjkListRowX11Test, TitleDrawsInEitherAppearance)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test session's X server";
    ContentItem item;
    item.id = QStringLiteral("c-1");
    item.type = QStringLiteral("url");
    item.title = QString::fromUtf8("静かな読書のすすめ・安静阅读・조용한 독서");
    item.wordCount = 1200;
    // Declared outside the loop because each host gets only a pointer to it, so the row must
    // outlive them.
    LibraryPreviewRow row(item);

    AppSettings& settings = AppSettings::shared();
    // The settings are shared by the process, and a failed ASSERT returns early; the guard puts
    // the previous mode back on that path too.
    const auto restore = qScopeGuard([&settings, previous = settings.themeMode()] { settings.setThemeMode(previous); });
    for (const ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        settings.setThemeMode(mode);
        QuickWindowHost host(QStringLiteral("views/LibraryPreviewRow.qml"),
                             {{"read", QVariant::fromValue(&row)}}, QSize(480, 64));
        ASSERT_TRUE(host.root()) << qPrintable(host.error);
        host.window.setColor(Theme::shared().windowBackground());
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window, 10000));
        const QImage shot = x11Screenshot(host.window, "cjk-list-row-" + rawValue(mode));
        ASSERT_FALSE(shot.isNull());
        QQuickItem* title = host.find(QStringLiteral("readTitle"));
        ASSERT_TRUE(title);
        const QRect area = title->mapRectToScene(QRectF(0, 0, title->width(), title->height())).toAlignedRect();
        // The bar grows with the title: 21 UTF-16 units here, so the ink must exceed 210.
        EXPECT_GT(inkIn(shot, area, Theme::shared().windowBackground()), 10.0 * item.title->size())
            << qPrintable(rawValue(mode));
        // Placeholder boxes leave ink as well, so the count above can't tell them from real
        // characters.
        EXPECT_EQ(missingGlyphs(title->property("font").value<QFont>(), *item.title), 0);
    }
}

} // namespace
