#pragma once

#include <QFile>
#include <QString>
#include <sys/stat.h>

// The permission bits of `path` as stat(2) gives them (0600, 0700...); -1 when there is nothing.
inline int fileMode(const QString& path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}
