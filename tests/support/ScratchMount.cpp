/*
 * Mounts a size-limited tmpfs over a temporary folder and puts it into the states tests need.
 * fill() and makeRoom() pair up through one filler file. Check isMounted() before fill(), which
 * writes until the file system under the folder refuses.
 */
#include "support/ScratchMount.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/mount.h>
#include <unistd.h>

namespace {

QByteArray options(qint64 bytes)
{
    return "size=" + QByteArray::number(bytes) + ",mode=0755";
}

// Writes `chunk` to `fd` until the disk refuses it; errno of that refusal.
int writeUntilRefused(int fd, const QByteArray& chunk)
{
    // A short write counts as progress: with 8192 bytes left, a 64 KiB chunk writes 8192 and the
    // next call is refused.
    while (::write(fd, chunk.constData(), size_t(chunk.size())) >= 0) {
    }
    return errno;
}

} // namespace

ScratchMount::ScratchMount(qint64 bytes)
{
    const QByteArray target = QFile::encodeName(m_dir.path());
    m_mounted = ::mount("kelvora-test", target.constData(), "tmpfs", 0, options(bytes).constData()) == 0;
    if (!m_mounted)
        m_error = QStringLiteral("mounting a tmpfs on %1 failed (%2); it needs root")
                      .arg(m_dir.path(), QString::fromLocal8Bit(std::strerror(errno)));
}

ScratchMount::~ScratchMount()
{
    // Runs before m_dir is destroyed and removes the folder; MNT_DETACH unmounts even while files
    // are still open.
    if (m_mounted)
        ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
}

// Big chunks first, then single bytes, so that not even the last partial page stays free.
bool ScratchMount::fill()
{
    const int fd = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool full = true;
    // The call stands left of &&, so each size runs even after an earlier failure.
    for (const qsizetype size : {64 * 1024, 4096, 1})
        full = writeUntilRefused(fd, QByteArray(size, 'f')) == ENOSPC && full;
    full = ::fsync(fd) == 0 && full;
    ::close(fd);
    return full;
}

bool ScratchMount::makeRoom()
{
    return QFile::remove(fillerPath());
}

bool ScratchMount::setReadOnly(bool readOnly)
{
    const unsigned long flags = MS_REMOUNT | (readOnly ? MS_RDONLY : 0);
    return ::mount("kelvora-test", QFile::encodeName(m_dir.path()).constData(), "tmpfs", flags, nullptr) == 0;
}
