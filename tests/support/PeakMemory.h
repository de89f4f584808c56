#pragma once

#include <QFile>
#include <QRegularExpression>

// The process's peak resident memory (VmHWM), measured from a reset: what a step of a test made
// the process hold at its worst, whatever it freed afterwards.
namespace PeakMemory {

inline qint64 kilobytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QRegularExpressionMatch peak = QRegularExpression(QStringLiteral("VmHWM:\\s+(\\d+) kB"))
                                             .match(QString::fromLatin1(status.readAll()));
    return peak.hasMatch() ? peak.captured(1).toLongLong() : -1;
}

// Lowers the peak to what the process holds now; false when the kernel does not allow it.
inline bool reset()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

} // namespace PeakMemory
