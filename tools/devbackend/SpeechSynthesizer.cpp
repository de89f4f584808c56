/*
 * Builds one WAV from a list of lines: each is spoken by espeak-ng through `spoken`, or replaced
 * by a tone of its estimated length when that yields nothing. The constructor decides once which
 * program is used, so later changes to the environment have no effect. Failures of the program are
 * not reported; they are heard as tones.
 */
#include "SpeechSynthesizer.h"

#include <QProcess>
#include <QStandardPaths>
#include <QtEndian>
#include <QtMath>

#include <algorithm>

namespace {

constexpr int toneSampleRate = 22050;
constexpr double plainToneFrequency = 440;
constexpr int espeakWordsPerMinute = 175;
constexpr int speakingWordsPerMinute = 150;
constexpr int synthesisTimeoutMs = 60000;

double usable(double speed)
{
    // Speeds outside the open range 0.1 to 10 count as 1, and so does NaN, which fails both
    // comparisons. This also keeps estimatedMs from dividing by zero.
    return speed > 0.1 && speed < 10 ? speed : 1.0;
}

} // namespace

SpeechSynthesizer::SpeechSynthesizer()
{
    m_letterTone = qEnvironmentVariable("KELVORA_DEVBACKEND_SPEECH") == QLatin1String("letter-tone");
    const QString chosen = qEnvironmentVariable("KELVORA_DEVBACKEND_ESPEAK");
    // In letter-tone mode m_espeak stays empty, which makes `spoken` return nothing for every
    // line.
    if (!m_letterTone)
        m_espeak = QStandardPaths::findExecutable(chosen.isEmpty() ? QStringLiteral("espeak-ng") : chosen);
}

QByteArray SpeechSynthesizer::wav(const QList<Line>& lines, double speed) const
{
    Wave::Pcm joined;
    // Zero means that no line has set the rate yet.
    joined.sampleRate = 0;
    for (const Line& line : lines) {
        std::optional<Wave::Pcm> part = spoken(line, speed);
        // One WAV has a single sample rate, so a part whose rate differs from the first part's is
        // replaced by a tone at that first rate.
        if (!part || (joined.sampleRate != 0 && part->sampleRate != joined.sampleRate))
            part = tone(estimatedMs(line.text, speed), joined.sampleRate ? joined.sampleRate : toneSampleRate,
                        m_letterTone ? letterFrequency(line.text) : plainToneFrequency);
        joined.sampleRate = part->sampleRate;
        joined.samples += part->samples;
    }
    // With no lines the file still holds half a second of tone.
    if (joined.sampleRate == 0)
        joined = tone(estimatedMs({}, speed), toneSampleRate, plainToneFrequency);
    return Wave::file(joined);
}

qint64 SpeechSynthesizer::estimatedMs(const QString& text, double speed)
{
    const qsizetype words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size();
    // Ten words at speed 1 give 10 * 60000 / 150 = 4000 ms, at speed 2 half of that.
    return std::max<qint64>(500, qint64(words * 60000 / (speakingWordsPerMinute * usable(speed))));
}

std::optional<Wave::Pcm> SpeechSynthesizer::spoken(const Line& line, double speed) const
{
    if (m_espeak.isEmpty())
        return std::nullopt;
    QProcess espeak;
    const int wordsPerMinute = int(espeakWordsPerMinute * usable(speed));
    // The text goes in on stdin, so nothing in it can pass for an option.
    espeak.start(m_espeak, {"--stdout", "-s", QString::number(wordsPerMinute), "-v", line.voice});
    if (!espeak.waitForStarted())
        return std::nullopt;
    espeak.write(line.text.toUtf8());
    // Closing stdin marks the end of the text; a program reading to the end of its input would
    // otherwise keep waiting.
    espeak.closeWriteChannel();
    if (!espeak.waitForFinished(synthesisTimeoutMs) || espeak.exitCode() != 0)
        return std::nullopt;
    return Wave::read(espeak.readAllStandardOutput());
}

double SpeechSynthesizer::letterFrequency(const QString& text)
{
    for (const QChar c : text) {
        if (!c.isLetter())
            continue;
        const char16_t lower = c.toLower().unicode();
        return lower >= u'a' && lower <= u'z' ? 300.0 + 40.0 * (lower - u'a') : plainToneFrequency;
    }
    return plainToneFrequency;
}

Wave::Pcm SpeechSynthesizer::tone(qint64 durationMs, int sampleRate, double frequency)
{
    Wave::Pcm pcm;
    pcm.sampleRate = sampleRate;
    // 500 ms at 22050 Hz are 11025 samples, two bytes each.
    const qint64 count = durationMs * sampleRate / 1000;
    pcm.samples.resize(count * 2);
    for (qint64 i = 0; i < count; ++i) {
        const auto sample = qint16(8000 * qSin(2 * M_PI * frequency * double(i) / sampleRate));
        qToLittleEndian(sample, pcm.samples.data() + i * 2);
    }
    return pcm;
}
