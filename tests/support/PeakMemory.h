#pragma once

#include <QFile>
#include <QRegularExpression>

// Kilobytes of one field of a process's status (VmHWM, RssAnon, ...), this process's unless
// `pid` names another; -1 when not there.
inline qint64 processStatusKiB(const QString& field, qint64 pid = 0)
{
    QFile status(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch value = QRegularExpression(field + QStringLiteral(":\\s+(\\d+) kB"))
                                              .match(QString::fromLatin1(status.readAll()));
    return value.hasMatch() ? value.captured(1).toLongLong() : -1;
}

// The process's peak resident memory (VmHWM), measured from a reset: what a step of a test made
// the process hold at its worst, whatever it freed afterwards.
namespace PeakMemory {

inline qint64 kilobytes() { return processStatusKiB(QStringLiteral("VmHWM")); }

// Lowers the peak to what the process holds now; false when the kernel does not allow it.
inline bool reset()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace PeakMemory
