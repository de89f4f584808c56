#include "foundation/Paths.h"

#include <QDir>

#include "foundation/Files.h"

namespace Paths {
namespace {

const QString kFolderName = QStringLiteral("Kelvora");

// An XDG base directory: the variable when it holds an absolute path (relative ones are
// invalid and ignored), else the default under the home folder.
QString baseDirectory(const char* variable, const QString& defaultUnderHome)
{
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty() && QDir::isAbsolutePath(value))
        return QDir::cleanPath(value);
    return QDir::cleanPath(QDir::homePath() + QLatin1Char('/') + defaultUnderHome);
}

// A folder made here is the user's alone (0700), as the XDG base directories ask.
QString ensured(const QString& path)
{
    Files::makeFolder(path);
    return path;
}

} // namespace

QString applicationSupport()
{
    return ensured(baseDirectory("XDG_DATA_HOME", QStringLiteral(".local/share")) + QLatin1Char('/') + kFolderName);
}

QString configDirectory()
{
    return ensured(baseDirectory("XDG_CONFIG_HOME", QStringLiteral(".config")) + QLatin1Char('/') + kFolderName);
}

QString cacheDirectory()
{
    return ensured(baseDirectory("XDG_CACHE_HOME", QStringLiteral(".cache")) + QLatin1Char('/') + kFolderName);
}

} // namespace Paths
