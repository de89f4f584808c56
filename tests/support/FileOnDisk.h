#pragma once

#include <QFile>
#include <QString>
#include <sys/stat.h>

// What a file holds on disk, as a test checks it byte for byte; "<unreadable>" when it cannot be read.
inline QByteArray fileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// The permission bits of `path` as stat(2) gives them (0600, 0700, ...); -1 when there is nothing.
inline int fileMode(const QString& path)
{
    struct stat status {};
    if (::lstat(QFile::encodeName(path).constData(), &status) != 0)
        return -1;
    return int(status.st_mode & 07777);
}
