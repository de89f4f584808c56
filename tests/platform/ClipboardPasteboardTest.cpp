#include <QProcess>
#include <QTest>
#include <QCoreApplication>
#include <QGuiApplication>
#include <gtest/gtest.h>

#include "platform/linux/ClipboardPasteboard.h"

namespace {

QByteArray readWithXclip()
{
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-o"});
    xclip.waitForFinished();
    return xclip.readAllStandardOutput();
}

// Round trips through the real X server: what we set, another client reads, and back.
TEST(ClipboardPasteboardTest, TextCrossesToOtherClientsAndBack)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test session's X server";
    ClipboardPasteboard pasteboard;
    const QString text = QStringLiteral("Grüße, 世界 👋");

    pasteboard.setString(text);
    QByteArray seen;
    // xclip asks us for the selection, so our event loop must run while it waits.
    QProcess xclip;
    xclip.start("xclip", {"-selection", "clipboard", "-o"});
    while (!xclip.waitForFinished(10))
        QCoreApplication::processEvents();
    seen = xclip.readAllStandardOutput();
    EXPECT_EQ(QString::fromUtf8(seen), text);

    QProcess owner;
    owner.start("xclip", {"-selection", "clipboard", "-i"});
    owner.write("from another client");
    owner.closeWriteChannel();
    owner.waitForFinished();
    // We learn that another client took the clipboard from an X event.
    EXPECT_TRUE(QTest::qWaitFor([&] { return pasteboard.string() == QStringLiteral("from another client"); }));
    EXPECT_EQ(readWithXclip(), "from another client");
}

} // namespace
