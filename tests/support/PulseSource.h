#pragma once

#include <QAudioDevice>
#include <QMediaDevices>
#include <QProcess>
#include <QString>
#include <QTest>

// A PulseAudio source made for one test on the test session's sound server, unloaded when the
// object goes. Descriptions may hold blanks; they are quoted the way the server's module
// arguments need.
class PulseSource {
public:
    // A 440 Hz sine wave at `rate`.
    static PulseSource sine(const QString& name, const QString& description, int rate = 48000)
    {
        return PulseSource(name, {QStringLiteral("module-sine-source"), QStringLiteral("source_name=") + name,
                                  QStringLiteral("rate=%1").arg(rate), QStringLiteral("frequency=440"),
                                  QStringLiteral("source_properties=\"device.description='%1'\"").arg(description)});
    }
    // A sine wave whose source also carries `properties` (e.g. "device.bus=usb"), as real
    // hardware sources do.
    static PulseSource withProperties(const QString& name, const QString& description, const QStringList& properties)
    {
        return PulseSource(name, {QStringLiteral("module-sine-source"), QStringLiteral("source_name=") + name,
                                  QStringLiteral("rate=48000"), QStringLiteral("frequency=440"),
                                  QStringLiteral("source_properties=\"device.description='%1' %2\"")
                                      .arg(description, properties.join(QLatin1Char(' ')))});
    }
    // The monitor of `sink` as a source of its own; it keeps the latency its players ask for.
    static PulseSource remapOf(const QString& name, const QString& sink, const QString& description)
    {
        return PulseSource(name, {QStringLiteral("module-remap-source"), QStringLiteral("master=%1.monitor").arg(sink),
                                  QStringLiteral("source_name=") + name, QStringLiteral("channels=1"),
                                  QStringLiteral("channel_map=mono"),
                                  QStringLiteral("source_properties=\"device.description='%1'\"").arg(description)});
    }
    // Digital silence.
    static PulseSource silence(const QString& name, const QString& description)
    {
        return PulseSource(name, {QStringLiteral("module-null-source"), QStringLiteral("source_name=") + name,
                                  QStringLiteral("description='%1'").arg(description)});
    }

    PulseSource(PulseSource&& other) noexcept : m_name(other.m_name), m_module(std::exchange(other.m_module, QString())) {}
    ~PulseSource() { unload(); }

    bool isLoaded() const { return !m_module.isEmpty(); }
    const QString& name() const { return m_name; }

    // Waits until Qt lists the source (the server announces it asynchronously).
    bool waitUntilListed(bool listed = true) const
    {
        return QTest::qWaitFor([&] { return isListed() == listed; }, 5000);
    }

    void unload()
    {
        if (m_module.isEmpty())
            return;
        QProcess::execute(QStringLiteral("pactl"), {QStringLiteral("unload-module"), m_module});
        m_module.clear();
    }

private:
    PulseSource(const QString& name, const QStringList& arguments) : m_name(name)
    {
        QProcess pactl;
        pactl.start(QStringLiteral("pactl"), QStringList{QStringLiteral("load-module")} + arguments);
        if (pactl.waitForFinished(10000) && pactl.exitCode() == 0)
            m_module = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
    }

    bool isListed() const
    {
        const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
        return std::any_of(inputs.begin(), inputs.end(), [&](const QAudioDevice& d) { return d.id() == m_name.toUtf8(); });
    }

    QString m_name;
    QString m_module;
};
