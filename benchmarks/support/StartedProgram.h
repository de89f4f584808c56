#pragma once

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMultiHash>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <memory>
#include <poll.h>
#include <unistd.h>
#include <xcb/xcb.h>

// Notes when a top-level window appears on the session's X server: the moment a person first sees
// a program's window. Windows that a window manager leaves alone (menus, tooltips, floating
// panels) do not count.
class TopLevelMaps {
public:
    TopLevelMaps() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return;
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(m_connection, root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }
    ~TopLevelMaps() { xcb_disconnect(m_connection); }
    TopLevelMaps(const TopLevelMaps&) = delete;
    TopLevelMaps& operator=(const TopLevelMaps&) = delete;

    bool isConnected() const { return !xcb_connection_has_error(m_connection); }

    // Forgets the windows mapped so far.
    void clear()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection))
            std::free(event);
    }

    // Waits for the next top-level window to be mapped; false when none was within `ms`.
    bool wait(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                const bool mapped = (event->response_type & 0x7f) == XCB_MAP_NOTIFY
                                 && !reinterpret_cast<xcb_map_notify_event_t*>(event)->override_redirect;
                std::free(event);
                if (mapped)
                    return true;
            }
            pollfd socket{xcb_get_file_descriptor(m_connection), POLLIN, 0};
            ::poll(&socket, 1, int(std::max<qint64>(1, ms - clock.elapsed())));
        }
        return false;
    }

private:
    xcb_connection_t* m_connection;
};

// Kilobytes of one field of a process's /proc smaps_rollup; -1 when the process is gone.
inline qint64 smapsRollupKiB(qint64 pid, const QByteArray& field)
{
    QFile rollup(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    if (!rollup.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray key = field + ':';
    for (const QByteArray& line : rollup.readAll().split('\n')) {
        if (line.startsWith(key))
            return line.mid(key.size()).trimmed().split(' ').first().toLongLong();
    }
    return -1;
}

// Kilobytes of a process's proportional set size (its private pages and its share of the
// pages it shares), from /proc; -1 when the process is gone.
inline qint64 proportionalSetKiB(qint64 pid)
{
    return smapsRollupKiB(pid, "Pss");
}

// Kilobytes of the memory a process allocated for itself (its heaps, stacks and other anonymous
// pages): unlike the proportional set, it does not move as other programs map the same libraries.
inline qint64 anonymousSetKiB(qint64 pid)
{
    return smapsRollupKiB(pid, "Pss_Anon");
}

// The fields of a process's /proc stat line from its state on (the third field); empty when it
// is gone.
inline QList<QByteArray> processStatFields(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return {};
    // The command name in parentheses may hold blanks: the fields are counted after it.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    return fields.size() < 13 ? QList<QByteArray>() : fields;
}

// Seconds of CPU a process has used so far, all its threads together; -1 when it is gone.
inline double processCpuSeconds(qint64 pid)
{
    const QList<QByteArray> fields = processStatFields(pid);
    if (fields.isEmpty())
        return -1;
    // utime and stime, the 14th and 15th fields of the whole line.
    return double(fields[11].toLongLong() + fields[12].toLongLong()) / double(sysconf(_SC_CLK_TCK));
}

// Seconds of CPU used so far by a process and the processes below it that still run (a helper
// that has ended and its time go uncounted); -1 when the process is gone.
inline double processTreeCpuSeconds(qint64 pid)
{
    QMultiHash<qint64, qint64> children;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool isProcess = false;
        const qint64 child = entry.toLongLong(&isProcess);
        if (const QList<QByteArray> fields = isProcess ? processStatFields(child) : QList<QByteArray>(); !fields.isEmpty())
            children.insert(fields[1].toLongLong(), child);
    }
    double seconds = processCpuSeconds(pid);
    if (seconds < 0)
        return -1;
    for (QList<qint64> below = children.values(pid); !below.isEmpty();) {
        const qint64 next = below.takeLast();
        seconds += std::max(0.0, processCpuSeconds(next));
        below += children.values(next);
    }
    return seconds;
}

// A program started as a new user starts it: on the session's X server, with its own empty
// configuration, data and cache folders, and every web address on a closed loopback port, so
// that nothing leaves the machine. Ended with SIGTERM when it goes.
class StartedProgram {
public:
    explicit StartedProgram(QProcessEnvironment environment = QProcessEnvironment::systemEnvironment())
    {
        const QString closed = QStringLiteral("http://127.0.0.1:9");
        environment.insert("QT_QPA_PLATFORM", "xcb");
        environment.insert("XDG_CONFIG_HOME", configHome());
        environment.insert("XDG_DATA_HOME", m_home.path() + "/data");
        environment.insert("XDG_CACHE_HOME", m_home.path() + "/cache");
        for (const char* variable : {"KELVORA_API_URL", "KELVORA_AUTH_URL", "KELVORA_ANALYTICS_URL"}) {
            if (!environment.contains(variable))
                environment.insert(variable, closed);
        }
        m_process.setProcessEnvironment(environment);
        m_process.setStandardOutputFile(QProcess::nullDevice());
        m_process.setStandardErrorFile(QProcess::nullDevice());
    }
    ~StartedProgram()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        ::kill(pid_t(m_process.processId()), SIGTERM);
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished(10000);
    }

    QString configHome() const { return m_home.path() + "/config"; }

    // Starts `program` and its clock; false when it could not start.
    bool start(const QString& program)
    {
        m_clock.start();
        m_process.start(program, {});
        return m_process.waitForStarted(10000);
    }
    qint64 processId() const { return m_process.processId(); }
    // Milliseconds since the start.
    double elapsedMs() const { return double(m_clock.nsecsElapsed()) / 1e6; }
    bool isRunning() const { return m_process.state() == QProcess::Running; }

    // The program's PSS in MiB once `ms` have passed since its start; -1 when it has gone.
    double proportionalSetMiBAt(int ms)
    {
        while (m_clock.elapsed() < ms && isRunning())
            QThread::msleep(10);
        const qint64 kib = isRunning() ? proportionalSetKiB(m_process.processId()) : -1;
        return kib < 0 ? -1 : double(kib) / 1024.0;
    }

private:
    QTemporaryDir m_home;
    QProcess m_process;
    QElapsedTimer m_clock;
};
