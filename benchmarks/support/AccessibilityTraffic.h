#pragma once

#include <QDateTime>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// What crosses the accessibility bus at `address` to and from one application (its unique name
// `service` there), as dbus-monitor sees it: the calls it answers (a screen reader's questions)
// and the signals it sends (its events). Each message is kept with the moment it passed, so
// that any period's share can be counted afterwards without this process reading as they come.
class AccessibilityTraffic {
public:
    AccessibilityTraffic(const QString& address, const QString& service) : m_service(service)
    {
        m_monitor.setStandardOutputFile(m_folder.filePath(QStringLiteral("traffic")));
        m_monitor.setStandardErrorFile(QProcess::nullDevice());
        m_monitor.start(QStringLiteral("dbus-monitor"),
                        {QStringLiteral("--address"), address, QStringLiteral("--profile"),
                         QStringLiteral("type='method_call',destination='%1'").arg(service),
                         QStringLiteral("type='signal',sender='%1'").arg(service)});
        // A monitor gives up the names it had on the bus once it is one.
        m_watching = m_monitor.waitForStarted(10000) &&
                     QTest::qWaitFor([&] { return m_monitor.state() == QProcess::Running && read().contains("NameLost"); }, 10000);
    }
    ~AccessibilityTraffic()
    {
        m_monitor.terminate();
        if (!m_monitor.waitForFinished(10000))
            m_monitor.kill();
        m_monitor.waitForFinished(10000);
    }
    AccessibilityTraffic(const AccessibilityTraffic&) = delete;
    AccessibilityTraffic& operator=(const AccessibilityTraffic&) = delete;

    bool isWatching() const { return m_watching; }

    struct Counts {
        int calls = 0;
        int events = 0;
        // Each kind by "interface.member".
        QMap<QString, int> callKinds;
        QMap<QString, int> eventKinds;

        // "org.a11y.atspi.Accessible.GetChildren 300, ..." from the most frequent down, the first `kinds`.
        static QString mostFrequent(const QMap<QString, int>& byKind, int kinds = 4)
        {
            QMultiMap<int, QString> byCount;
            for (auto kind = byKind.cbegin(); kind != byKind.cend(); ++kind)
                byCount.insert(-kind.value(), kind.key());
            QStringList listed;
            for (auto kind = byCount.cbegin(); kind != byCount.cend() && listed.size() < kinds; ++kind)
                listed.append(QStringLiteral("%1 %2").arg(kind.value()).arg(-kind.key()));
            return listed.isEmpty() ? QStringLiteral("none") : listed.join(QStringLiteral(", "));
        }
    };

    // The calls answered and events sent between `from` and `to` (wall-clock times).
    Counts between(const QDateTime& from, const QDateTime& to) const
    {
        Counts counts;
        const double start = double(from.toMSecsSinceEpoch()) / 1000, end = double(to.toMSecsSinceEpoch()) / 1000;
        // "mc <time> <serial> <sender> <destination> <path> <interface> <member>", "sig" likewise.
        for (const QByteArray& line : read().split('\n')) {
            const QList<QByteArray> fields = line.split('\t');
            if (fields.size() < 8 || fields[1].toDouble() < start || fields[1].toDouble() > end)
                continue;
            const bool call = fields[0] == "mc" && fields[4] == m_service.toUtf8();
            const bool event = fields[0] == "sig" && fields[3] == m_service.toUtf8();
            if (!call && !event)
                continue;
            ++(call ? counts.calls : counts.events);
            ++(call ? counts.callKinds : counts.eventKinds)[QString::fromUtf8(fields[6] + '.' + fields[7])];
        }
        return counts;
    }

private:
    QByteArray read() const
    {
        QFile file(m_folder.filePath(QStringLiteral("traffic")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString m_service;
    QTemporaryDir m_folder;
    QProcess m_monitor;
    bool m_watching = false;
};
