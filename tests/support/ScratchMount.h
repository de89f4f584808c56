#pragma once

#include <QString>
#include <QTemporaryDir>

// A small tmpfs of its own, mounted on a temporary folder while it lives: a disk that tests can
// fill to its last byte or turn read-only, as users' disks become. Mounting needs root (the
// tests run as root in the test session); isMounted() is false elsewhere and error() says why.
//
// Root writes through file modes, so a folder's mode never makes a write fail for it: a full
// file system (ENOSPC) and a read-only mount (EROFS) do.
class ScratchMount {
public:
    explicit ScratchMount(qint64 bytes = 256 * 1024);
    ~ScratchMount();
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool isMounted() const { return m_mounted; }
    QString error() const { return m_error; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

    // Takes every byte that is left with a file of its own; false when the disk never filled.
    bool fill();
    // Removes that file again.
    bool makeRoom();
    bool setReadOnly(bool readOnly);

private:
    QString fillerPath() const { return filePath(QStringLiteral(".filler")); }

    QTemporaryDir m_dir;
    bool m_mounted = false;
    QString m_error;
};
