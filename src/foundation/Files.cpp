#include "foundation/Files.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace Files {
namespace {

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

bool report(QString* error, const std::error_code& code, const QString& path)
{
    if (error)
        *error = QString::fromStdString(code.message()) + QStringLiteral(": ") + path;
    return false;
}

bool reportErrno(QString* error, int code, const QString& path)
{
    return report(error, std::error_code(code, std::generic_category()), path);
}

// The file a write to `path` lands in: a symbolic link is followed to the file it names, which
// may not exist yet.
QString writeTarget(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; info.isSymLink() && depth < 40; ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

// 0 when every byte went out through `fd`, else the errno of the write that failed. A full disk
// shows up here (ENOSPC), or at the latest at fsync.
int writeAll(int fd, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t written = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return written < 0 ? errno : EIO;
        done += written;
    }
    return 0;
}

// Fills the temporary file, makes it durable and puts it in the target's place; 0, or the errno
// of the first step that failed. The descriptor is closed either way.
int fillAndReplace(int fd, const QByteArray& bytes, const QByteArray& temporary, const QByteArray& target)
{
    ::fchmod(fd, S_IRUSR | S_IWUSR); // mkstemp's mode already, whatever the umask left of it
    int code = writeAll(fd, bytes);
    if (!code && ::fsync(fd) != 0)
        code = errno;
    if (::close(fd) != 0 && !code)
        code = errno;
    if (!code && ::rename(temporary.constData(), target.constData()) != 0)
        code = errno;
    return code;
}

} // namespace

bool hasJsonExtension(const QString& name)
{
    static const QString extension = QStringLiteral(".json");
    return name.endsWith(extension) && name.size() > extension.size();
}

bool isSafeFileName(const QString& name)
{
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(QChar(u'\0')) && name != QLatin1String(".")
           && name != QLatin1String("..");
}

bool makeFolder(const QString& path, QString* error)
{
    std::filesystem::path partial;
    for (const std::filesystem::path& part : nativePath(path)) {
        partial /= part;
        std::error_code code;
        if (std::filesystem::is_directory(partial, code))
            continue;
        if (::mkdir(partial.c_str(), S_IRWXU) != 0 && errno != EEXIST)
            return reportErrno(error, errno, path);
    }
    std::error_code code;
    if (std::filesystem::is_directory(nativePath(path), code))
        return true;
    return report(error, code ? code : std::make_error_code(std::errc::not_a_directory), path);
}

std::optional<QStringList> listFiles(const QString& folder, QString* error)
{
    std::error_code code;
    std::filesystem::directory_iterator it(nativePath(folder), code);
    QStringList names;
    for (; !code && it != std::filesystem::directory_iterator(); it.increment(code)) {
        std::error_code typeCode;
        if (it->is_regular_file(typeCode))
            names.append(QFile::decodeName(QByteArray::fromStdString(it->path().filename().native())));
    }
    if (code) {
        report(error, code, folder);
        return std::nullopt;
    }
    std::sort(names.begin(), names.end());
    return names;
}

// Not QSaveFile: Qt 6.4's commit() reports success when its buffered bytes could not be written
// (a full disk), and the empty file then replaces the good one. The folder is not synced after
// the rename: a power cut may then bring back the previous whole file, never a torn one, and
// every settings change would pay a second journal commit on the main thread.
bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    const QString target = writeTarget(path);
    QByteArray temporary = QFile::encodeName(target) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return reportErrno(error, errno, target);
    if (const int code = fillAndReplace(fd, bytes, temporary, QFile::encodeName(target))) {
        ::unlink(temporary.constData());
        return reportErrno(error, code, target);
    }
    return true;
}

bool makePrivateFolder(const QString& path, QString* error)
{
    const std::filesystem::path folder = nativePath(path).lexically_normal();
    const QString parent = QFile::decodeName(QByteArray::fromStdString(folder.parent_path()));
    if (folder.has_parent_path() && !makeFolder(parent, error))
        return false;
    std::error_code code;
    if (::mkdir(folder.c_str(), S_IRWXU) != 0) {
        code = std::error_code(errno, std::generic_category());
        if (code == std::errc::file_exists && std::filesystem::is_directory(folder, code))
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, code);
        else if (!code)
            code = std::make_error_code(std::errc::not_a_directory);
    }
    if (code)
        report(error, code, path);
    return !code;
}

bool removeContents(const QString& folder, bool subfolders)
{
    // Listed first: a folder's listing is not to be relied on while its entries go.
    std::error_code code;
    std::vector<std::filesystem::directory_entry> entries;
    const std::filesystem::directory_iterator end;
    for (std::filesystem::directory_iterator it(nativePath(folder), code); !code && it != end; it.increment(code))
        entries.push_back(*it);
    bool complete = !code;
    for (const std::filesystem::directory_entry& entry : entries) {
        std::error_code entryCode;
        if (subfolders)
            std::filesystem::remove_all(entry.path(), entryCode);
        else if (!entry.is_directory(entryCode))
            std::filesystem::remove(entry.path(), entryCode);
        complete = complete && !entryCode;
    }
    return complete;
}

} // namespace Files
