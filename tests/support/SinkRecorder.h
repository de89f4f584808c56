#pragma once

#include <QAudioDevice>
#include <QCoreApplication>
#include <QMediaDevices>
#include <QProcess>
#include <QString>
#include <QTest>
#include <vector>

#include "support/SoundServerStreams.h"

// A null sink of the test session's sound server made for one test, with everything played to
// it recorded from its monitor (mono, 16-bit, 24 kHz) from the moment it is made. The recording's
// sample index is its clock: 24000 samples a second.
//
// The recorder's latency is kept small: when a stream pauses, the server takes back the sound it
// had rendered ahead, also from a monitor's recording that has not been read yet, which would
// look like sound lost at the pause.
class SinkRecorder {
public:
    static constexpr int rate = 24000;

    explicit SinkRecorder(const QString& name) : m_name(name)
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), {QStringLiteral("load-module"), QStringLiteral("module-null-sink"),
                                              QStringLiteral("sink_name=") + name});
        if (pactl.waitForFinished(10000) && pactl.exitCode() == 0)
            m_module = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
        m_parec.start(QStringLiteral("parec"), {QStringLiteral("--device=") + name + QStringLiteral(".monitor"),
                                                QStringLiteral("--raw"), QStringLiteral("--format=s16le"),
                                                QStringLiteral("--rate=24000"), QStringLiteral("--channels=1"),
                                                QStringLiteral("--latency-msec=20")});
        m_parec.waitForStarted(10000);
    }
    ~SinkRecorder()
    {
        m_parec.kill();
        m_parec.waitForFinished(5000);
        if (!m_module.isEmpty())
            QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), m_module});
    }
    SinkRecorder(const SinkRecorder&) = delete;
    SinkRecorder& operator=(const SinkRecorder&) = delete;

    const QString& name() const { return m_name; }
    bool isReady() const { return !m_module.isEmpty() && m_parec.state() == QProcess::Running; }

    // The sink as Qt lists it, once the server has announced it; null when it never shows.
    QAudioDevice device() const
    {
        QAudioDevice found;
        const bool listed = QTest::qWaitFor([&] {
            for (const QAudioDevice& d : QMediaDevices::audioOutputs())
                if (d.id() == m_name.toUtf8())
                    found = d;
            return !found.isNull();
        }, 5000);
        return listed ? found : QAudioDevice();
    }

    // Samples recorded so far.
    const std::vector<qint16>& samples()
    {
        const QByteArray data = m_pending + m_parec.readAllStandardOutput();
        const qsizetype whole = data.size() / 2 * 2;
        const auto* first = reinterpret_cast<const qint16*>(data.constData());
        m_samples.insert(m_samples.end(), first, first + whole / 2);
        m_pending = data.mid(whole);
        return m_samples;
    }
    qint64 length() { return qint64(samples().size()); }
    // Waits until `ms` more have been recorded from now; false when the recorder stalls.
    bool recordMore(int ms)
    {
        const qint64 target = length() + qint64(ms) * rate / 1000;
        return QTest::qWaitFor([&] { return length() >= target; }, ms + 10000);
    }

    // Whether each stream playing into this sink is corked, as a volume control lists them; empty
    // when none plays into it. An uncorked stream is asked for sound every few milliseconds,
    // whether its program has any or not.
    QList<bool> streamsCorked() const
    {
        qint64 index = -1;
        for (const QJsonValue& sink : SoundServerStreams::list(QStringLiteral("sinks")))
            if (sink[QLatin1String("name")].toString() == m_name)
                index = sink[QLatin1String("index")].toInteger();
        QList<bool> corked;
        for (const QJsonValue& input : SoundServerStreams::list(QStringLiteral("sink-inputs")))
            if (index >= 0 && input[QLatin1String("sink")].toInteger() == index)
                corked.append(input[QLatin1String("corked")].toBool());
        return corked;
    }

private:
    QString m_name;
    QString m_module;
    QProcess m_parec;
    QByteArray m_pending;
    std::vector<qint16> m_samples;
};
