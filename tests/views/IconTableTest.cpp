/*
 * Every symbol the icon table lists must load as an image, and an unknown one must give no URL.
 */
#include <QImage>
#include <gtest/gtest.h>

#include "theme/IconTable.h"

namespace {

TEST(IconTableTest, EverySymbolOfTheTableDrawsABundledIcon)
{
    IconTable icons;
    ASSERT_FALSE(icons.symbols().isEmpty());
    for (const QString& symbol : icons.symbols()) {
        const QUrl source = icons.source(symbol);
        // QImage opens resources as ":/path", not by URL.
        QImage image(QLatin1Char(':') + source.path());
        EXPECT_FALSE(image.isNull()) << symbol.toStdString() << " -> " << source.toString().toStdString();
    }
    EXPECT_TRUE(icons.source(QStringLiteral("no.such.symbol")).isEmpty());
}

} // namespace
