#include <QGuiApplication>
#include <QTest>
#include <gtest/gtest.h>

#include "platform/linux/ClipboardPasteboard.h"
#include "support/ForeignClipboard.h"

namespace {

// Round trips through the real X server: what we set, another client reads, and back.
TEST(ClipboardPasteboardTest, TextCrossesToOtherClientsAndBack)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test session's X server";
    ClipboardPasteboard pasteboard;
    const QString text = QStringLiteral("Grüße, 世界 👋");

    pasteboard.setString(text);
    // xclip asks us for the selection, so our event loop must run while it waits.
    const QByteArray seen = runXclip({"-selection", "clipboard", "-o"});
    EXPECT_EQ(QString::fromUtf8(seen), text);

    runXclip({"-selection", "clipboard", "-i"}, "from another client");
    // We learn that another client took the clipboard from an X event.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pasteboard.string() == QStringLiteral("from another client"); }));
    EXPECT_EQ(runXclip({"-selection", "clipboard", "-o"}), "from another client");
}

} // namespace
