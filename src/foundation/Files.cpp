#include "foundation/Files.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace Files {
namespace {

// What a temporary file's name adds to the name of the file it becomes.
constexpr char kSavingMark[] = ".saving-";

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

// Creates `path` and its missing parents, each new one with mode 0700; the system's reason
// when it could not.
std::error_code folderMade(const QString& path)
{
    std::filesystem::path partial;
    for (const std::filesystem::path& part : nativePath(path)) {
        partial /= part;
        std::error_code code;
        if (std::filesystem::is_directory(partial, code))
            continue;
        if (::mkdir(partial.c_str(), S_IRWXU) != 0 && errno != EEXIST)
            return std::error_code(errno, std::generic_category());
    }
    std::error_code code;
    if (std::filesystem::is_directory(nativePath(path), code))
        return {};
    return code ? code : std::make_error_code(std::errc::not_a_directory);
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

// Whether `name` still names the file open as `fd`: the sweep of leftover saves at start may
// take a temporary file between its creation and its lock.
bool isStillNamed(int fd, const QByteArray& name)
{
    struct stat open {}, named {};
    return ::fstat(fd, &open) == 0 && ::lstat(name.constData(), &named) == 0 && open.st_dev == named.st_dev
           && open.st_ino == named.st_ino;
}

// A new temporary file beside `target`, locked until it is closed: the sweep at start leaves a
// locked file alone, so that a starting instance never takes the file a running one is filling.
// -1, with errno set, when none could be made.
int createTemporary(const QByteArray& target, QByteArray& temporary)
{
    for (int attempt = 0; attempt < 3; ++attempt) {
        temporary = target + kSavingMark + "XXXXXX";
        const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
        if (fd < 0)
            return -1;
        // On a file system without locks the write goes ahead unguarded.
        if (::flock(fd, LOCK_EX) != 0 || isStillNamed(fd, temporary))
            return fd;
        ::close(fd);
    }
    errno = ENOENT;
    return -1;
}

// Fills the temporary file, makes it durable and puts it in the target's place; 0, or the errno
// of the first step that failed. The descriptor, and with it the lock, is closed either way.
int fillAndReplace(int fd, const QByteArray& bytes, const QByteArray& temporary, const QByteArray& target)
{
    ::fchmod(fd, S_IRUSR | S_IWUSR); // mkstemp's mode already, whatever the umask left of it
    int code = writeAll(fd, bytes);
    if (!code && ::fsync(fd) != 0)
        code = errno;
    if (!code && ::rename(temporary.constData(), target.constData()) != 0)
        code = errno;
    if (::close(fd) != 0 && !code)
        code = errno;
    return code;
}

// Whether the bytes of a file name read as text and back are the same bytes.
bool isReadableName(const std::string& name)
{
    const QByteArray bytes = QByteArray::fromStdString(name);
    return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

// The readable extension a file name ends with (".wav"), else nothing.
QString readableExtension(const std::string& name)
{
    const std::string::size_type dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0 || !isReadableName(name.substr(dot)))
        return {};
    return QFile::decodeName(QByteArray::fromStdString(name.substr(dot)));
}

// Removes the leftover save at `path` unless a running save holds it.
bool removeLeftover(const std::filesystem::path& path)
{
    const QByteArray name = QByteArray::fromStdString(path.native());
    const int fd = ::open(name.constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    // Held across the removal, so that a save that made the file at this moment sees it go.
    const bool idle = ::flock(fd, LOCK_EX | LOCK_NB) == 0 || errno != EWOULDBLOCK;
    const bool removed = idle && isStillNamed(fd, name) && ::unlink(name.constData()) == 0;
    ::close(fd);
    return removed;
}
} // namespace

// The names of the temporary files of saves: ours, and those of earlier versions, which wrote
// "<name>.json.XXXXXX" with mkstemp's six random letters and digits. Six characters of one kind
// only are left alone: they read as a word or a date someone gave a copy ("defaults.json.backup").
bool isLeftoverSaveName(const QString& name)
{
    static const QRegularExpression pattern(QStringLiteral(
        R"(^.+(\.saving-[A-Za-z0-9]{6}|\.json(\.last-good)?\.(?![a-z]{6}$|[A-Z]{6}$|[0-9]{6}$)[A-Za-z0-9]{6})$)"));
    return pattern.match(name).hasMatch();
}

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
    const std::error_code code = folderMade(path);
    return code ? report(error, code, path) : true;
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
    QByteArray temporary;
    const int fd = createTemporary(QFile::encodeName(target), temporary);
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
    std::error_code code;
    return makePrivateFolder(path, code) || report(error, code, path);
}

bool makePrivateFolder(const QString& path, std::error_code& code)
{
    const std::filesystem::path folder = nativePath(path).lexically_normal();
    code = folder.has_parent_path()
               ? folderMade(QFile::decodeName(QByteArray::fromStdString(folder.parent_path())))
               : std::error_code();
    if (code)
        return false;
    if (::mkdir(folder.c_str(), S_IRWXU) != 0) {
        code = std::error_code(errno, std::generic_category());
        if (code == std::errc::file_exists && std::filesystem::is_directory(folder, code))
            std::filesystem::permissions(folder, std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::replace, code);
        else if (!code)
            code = std::make_error_code(std::errc::not_a_directory);
    }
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

int removeLeftoverSaves(const QString& folder)
{
    int removed = 0;
    std::error_code code;
    std::filesystem::recursive_directory_iterator it(nativePath(folder),
                                                     std::filesystem::directory_options::skip_permission_denied, code);
    for (; !code && it != std::filesystem::recursive_directory_iterator(); it.increment(code)) {
        std::error_code typeCode;
        const QString name = QFile::decodeName(QByteArray::fromStdString(it->path().filename().native()));
        if (isLeftoverSaveName(name) && it->is_regular_file(typeCode) && removeLeftover(it->path()))
            ++removed;
    }
    return removed;
}

int giveReadableNames(const QString& folder, const QString& prefix,
                      const std::function<QString(const QDateTime& lastModified, const QString& extension)>& nameFor)
{
    const std::string start = QFile::encodeName(prefix).toStdString();
    std::error_code code;
    std::vector<std::filesystem::path> unreadable;
    const std::filesystem::directory_iterator end;
    for (std::filesystem::directory_iterator it(nativePath(folder), code); !code && it != end; it.increment(code)) {
        const std::string name = it->path().filename().native();
        std::error_code typeCode;
        if (name.starts_with(start) && !isReadableName(name) && it->is_regular_file(typeCode))
            unreadable.push_back(it->path());
    }
    int renamed = 0;
    for (const std::filesystem::path& path : unreadable) {
        struct stat status {};
        if (::stat(path.c_str(), &status) != 0)
            continue;
        QDateTime changed = QDateTime::fromMSecsSinceEpoch(qint64(status.st_mtim.tv_sec) * 1000
                                                           + status.st_mtim.tv_nsec / 1000000);
        const QString extension = readableExtension(path.filename().native());
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const QString name = nameFor(changed, extension);
            if (!isSafeFileName(name))
                break;
            const QByteArray target = QFile::encodeName(folder + u'/' + name);
            if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0) {
                ++renamed;
                break;
            }
            if (errno != EEXIST)
                break;
            changed = changed.addMSecs(1);
        }
    }
    return renamed;
}

bool sameFile(const QString& a, const QString& b)
{
    struct stat first {}, second {};
    return ::stat(QFile::encodeName(a).constData(), &first) == 0
           && ::stat(QFile::encodeName(b).constData(), &second) == 0 && first.st_dev == second.st_dev
           && first.st_ino == second.st_ino;
}

bool link(const QString& path, const QString& linkPath, QString* error)
{
    const QByteArray name = QFile::encodeName(linkPath);
    if (::unlink(name.constData()) != 0 && errno != ENOENT)
        return reportErrno(error, errno, linkPath);
    if (::linkat(AT_FDCWD, QFile::encodeName(path).constData(), AT_FDCWD, name.constData(), AT_SYMLINK_FOLLOW) != 0)
        return reportErrno(error, errno, linkPath);
    return true;
}

} // namespace Files
