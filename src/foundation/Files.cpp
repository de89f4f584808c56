#include "foundation/Files.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <system_error>
#include <vector>

namespace Files {
namespace {

std::filesystem::path nativePath(const QString& path)
{
    return std::filesystem::path(QFile::encodeName(path).toStdString());
}

void report(QString* error, const std::error_code& code, const QString& path)
{
    if (error)
        *error = QString::fromStdString(code.message()) + QStringLiteral(": ") + path;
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
    std::error_code code;
    std::filesystem::create_directories(nativePath(path), code);
    if (!code && std::filesystem::is_directory(nativePath(path), code))
        return true;
    report(error, code ? code : std::make_error_code(std::errc::not_a_directory), path);
    return false;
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

bool writeAtomically(const QString& path, const QByteArray& bytes, QString* error)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = file.errorString() + QStringLiteral(": ") + path;
    file.cancelWriting();
    return false;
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
