#include "foundation/Files.h"

#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <filesystem>
#include <system_error>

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

} // namespace Files
