#pragma once

#include <QDir>
#include <QString>

#include "foundation/FreedMemory.h"
#include "support/PeakMemory.h"

// What this process holds of the system's resources: its open files (sockets and pipes among
// them), its threads, and the memory it allocated for itself, with what it freed given back.
struct ProcessResources {
    qsizetype files = 0;
    qsizetype threads = 0;
    qint64 anonymousKiB = 0;

    static ProcessResources now()
    {
        FreedMemory::release();
        ProcessResources held;
        held.files = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System).size();
        held.threads = QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size();
        held.anonymousKiB = processStatusKiB(QStringLiteral("RssAnon"));
        return held;
    }
};
