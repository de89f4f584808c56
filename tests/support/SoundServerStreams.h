#pragma once

#include <QCoreApplication>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStringList>
#include <algorithm>
#include <atomic>
#include <thread>

// What the test session's sound server says of this process's connections and streams, as a
// user's volume control would list them.
namespace SoundServerStreams {

// One of the server's lists ("clients", "sources", "sink-inputs", "source-outputs", ...).
inline QJsonArray list(const QString& kind)
{
    QProcess pactl;
    pactl.start(QStringLiteral("pactl"), {QStringLiteral("-f"), QStringLiteral("json"), QStringLiteral("list"), kind});
    pactl.waitForFinished(5000);
    return QJsonDocument::fromJson(pactl.readAllStandardOutput()).array();
}

// The indices of the connections (Qt's, GStreamer's) of process `pid`, this one by default.
inline QStringList ownClients(qint64 pid = QCoreApplication::applicationPid())
{
    QStringList ours;
    for (const QJsonValue& client : list(QStringLiteral("clients"))) {
        const QString owner = client[QLatin1String("properties")][QLatin1String("application.process.id")].toString();
        if (owner.toLongLong() == pid)
            ours.append(QString::number(client[QLatin1String("index")].toInt()));
    }
    return ours;
}

// The names of the sources this process records from.
inline QStringList recordedSources()
{
    const QStringList ours = ownClients();
    QHash<qint64, QString> names;
    for (const QJsonValue& source : list(QStringLiteral("sources")))
        names.insert(source[QLatin1String("index")].toInteger(), source[QLatin1String("name")].toString());
    QStringList recorded;
    for (const QJsonValue& output : list(QStringLiteral("source-outputs"))) {
        if (ours.contains(output[QLatin1String("client")].toVariant().toString()))
            recorded.append(names.value(output[QLatin1String("source")].toInteger()));
    }
    return recorded;
}

// How many playback streams of process `pid` (this one by default) sound: those that are not
// paused (corked).
inline int playingStreams(qint64 pid = QCoreApplication::applicationPid())
{
    const QStringList ours = ownClients(pid);
    int playing = 0;
    for (const QJsonValue& input : list(QStringLiteral("sink-inputs"))) {
        if (ours.contains(input[QLatin1String("client")].toVariant().toString()) && !input[QLatin1String("corked")].toBool())
            ++playing;
    }
    return playing;
}

} // namespace SoundServerStreams

// Counts this process's sounding playback streams over and over on a thread of its own, for as
// long as it lives, and keeps the most seen at once: the main thread goes on playing meanwhile,
// where asking the server from it would hold up the players' own work.
class MostPlayingStreams {
public:
    MostPlayingStreams()
        : m_counting([this] {
              while (!m_done) {
                  const int now = SoundServerStreams::playingStreams();
                  m_most = std::max(m_most.load(), now);
                  ++m_counts;
              }
          })
    {
    }
    ~MostPlayingStreams()
    {
        m_done = true;
        m_counting.join();
    }
    MostPlayingStreams(const MostPlayingStreams&) = delete;
    MostPlayingStreams& operator=(const MostPlayingStreams&) = delete;

    int most() const { return m_most; }
    // How many times the server was asked so far.
    int counts() const { return m_counts; }

private:
    std::atomic<bool> m_done{false};
    std::atomic<int> m_most{0};
    std::atomic<int> m_counts{0};
    std::thread m_counting;
};
