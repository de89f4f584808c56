/*
 * Checks compression from both sides: the system's gzip tool must read what is compressed, and the
 * decompressor must return the same bytes or refuse with nullopt.
 */
#include <QProcess>
#include <gtest/gtest.h>

#include "foundation/Gzip.h"

TEST(GzipTest, CompressesToAStreamThatGunzipReads)
{
    const QByteArray text = QByteArray("{\"event\":\"app_launched\"}").repeated(200);
    const QByteArray compressed = Gzip::compress(text);
    ASSERT_TRUE(compressed.startsWith("\x1f\x8b"));
    EXPECT_LT(compressed.size(), text.size() / 10);

    QProcess gunzip;
    gunzip.start(QStringLiteral("gzip"), {QStringLiteral("-dc")});
    gunzip.write(compressed);
    // Ends gzip's standard input; without it the tool would keep waiting for more and the wait
    // below would time out.
    gunzip.closeWriteChannel();
    ASSERT_TRUE(gunzip.waitForFinished(10000));
    EXPECT_EQ(gunzip.readAllStandardOutput(), text);
    EXPECT_EQ(Gzip::decompress(compressed, text.size()), text);
    EXPECT_EQ(Gzip::decompress(Gzip::compress({}), 0), QByteArray());
}

TEST(GzipTest, RefusesWhatIsNotOneWholeStreamWithinTheLimit)
{
    const QByteArray text = QByteArray("0123456789").repeated(1000);
    const QByteArray compressed = Gzip::compress(text);
    // The text is 10,000 bytes, so a limit of 9,999 falls one short.
    EXPECT_EQ(Gzip::decompress(compressed, text.size() - 1), std::nullopt);
    // Cuts off half of the eight-byte trailer, leaving the compressed data itself whole.
    EXPECT_EQ(Gzip::decompress(compressed.left(compressed.size() - 4), text.size()), std::nullopt);
    EXPECT_EQ(Gzip::decompress("{\"plain\": true}", 1000), std::nullopt);
    EXPECT_EQ(Gzip::decompress({}, 1000), std::nullopt);
}
