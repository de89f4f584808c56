#include <QProcess>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

#include "foundation/WaveHeader.h"

namespace {

// What sox reads from a file (soxi -<flag>).
QString soxi(const QString& flag, const QString& path)
{
    QProcess process;
    process.start(QStringLiteral("soxi"), {flag, path});
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

} // namespace

// The recorder's mono 16 kHz files and the local backend's speech, mono or not, as a reader
// that is not ours understands them.
TEST(WaveHeaderTest, SoxReadsTheFormatAndTheLengthOfTheSamples)
{
    struct Case {
        WaveHeader::Format format;
        qsizetype dataBytes;
        QString seconds;
    };
    const QList<Case> cases{
        {{.sampleRate = 16000, .channels = 1, .bitsPerSample = 16}, 48000, "1.500000"},
        {{.sampleRate = 22050, .channels = 2, .bitsPerSample = 16}, 44100, "0.500000"},
        {{.sampleRate = 48000, .channels = 1, .bitsPerSample = 16}, 0, "0.000000"},
    };
    QTemporaryDir folder;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.format.sampleRate);
        const QByteArray file = WaveHeader::pcm(c.format, quint32(c.dataBytes)) + QByteArray(c.dataBytes, '\0');
        ASSERT_EQ(WaveHeader::pcm(c.format, 0).size(), WaveHeader::size);
        // The RIFF chunk spans the rest of the file.
        EXPECT_EQ(qFromLittleEndian<quint32>(file.constData() + 4), quint32(file.size() - 8));

        const QString path = folder.filePath(QStringLiteral("%1.wav").arg(c.format.sampleRate));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly) && out.write(file) == file.size());
        out.close();
        EXPECT_EQ(soxi("-t", path), "wav");
        EXPECT_EQ(soxi("-e", path), "Signed Integer PCM");
        EXPECT_EQ(soxi("-r", path), QString::number(c.format.sampleRate));
        EXPECT_EQ(soxi("-c", path), QString::number(c.format.channels));
        EXPECT_EQ(soxi("-b", path), "16");
        EXPECT_EQ(soxi("-D", path), c.seconds);
    }
}
