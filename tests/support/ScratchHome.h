#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/ScopedEnvironmentVariable.h"

// A scratch home, with desktop entries and MIME association lists of its own, and none of the
// system's: the user's folders config/ and data/, the system's sysconfig/ and system/.
struct ScratchHome {
    ScratchHome() = default;
    // One whose default browser is `desktopId`.
    explicit ScratchHome(const QByteArray& desktopId)
    {
        write(dir.filePath("config/mimeapps.list"),
              "[Default Applications]\nx-scheme-handler/http=" + desktopId + "\nx-scheme-handler/https=" + desktopId +
                  "\ntext/html=" + desktopId + "\n");
    }
    QString applications() const { return dir.filePath("data/applications/"); }

    static void write(const QString& path, const QByteArray& contents)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(contents);
    }

    QTemporaryDir dir;
    ScopedEnvironmentVariable home{"HOME", dir.path().toUtf8()};
    ScopedEnvironmentVariable config{"XDG_CONFIG_HOME", dir.filePath("config").toUtf8()};
    ScopedEnvironmentVariable data{"XDG_DATA_HOME", dir.filePath("data").toUtf8()};
    ScopedEnvironmentVariable configDirs{"XDG_CONFIG_DIRS", dir.filePath("sysconfig").toUtf8()};
    ScopedEnvironmentVariable dataDirs{"XDG_DATA_DIRS", dir.filePath("system").toUtf8()};
    ScopedEnvironmentVariable desktop{"XDG_CURRENT_DESKTOP", "X-Generic"};
};
