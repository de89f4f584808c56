/*
 * Finds an application's icon by scanning the .desktop files in the standard application folders,
 * one folder after another and by file name within each. A file matches by its own name or by its
 * StartupWMClass, and the first match that names an icon ends the search. Files are read anew on
 * every call, since nothing is cached.
 */
#include "platform/linux/DesktopEntries.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QStandardPaths>

namespace {

struct Entry {
    QString wmClass;
    QString icon;
};

// The keys of the [Desktop Entry] group that matter here; other groups (actions) are skipped.
Entry read(const QString& path)
{
    Entry entry;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return entry;
    // Keys before the first group header are ignored too. A file that cannot be opened gives an
    // empty entry, which yields no icon even if its name matches.
    bool inMainGroup = false;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine()).trimmed();
        if (line.startsWith(u'[')) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup)
            continue;
        // The "=" belongs to the prefix, so a translated key such as "Icon[de]=" is passed over.
        // The offsets 5 and 15 are the lengths of the two prefixes.
        if (line.startsWith(QLatin1String("Icon=")))
            entry.icon = line.mid(5).trimmed();
        else if (line.startsWith(QLatin1String("StartupWMClass=")))
            entry.wmClass = line.mid(15).trimmed();
    }
    return entry;
}

// The dot keeps the match to a whole last part: "org.gnome.Evince" is named after "evince", but
// "myevince" is not.
bool namedAfter(const QString& baseName, const QString& windowClass)
{
    return baseName.compare(windowClass, Qt::CaseInsensitive) == 0 ||
           baseName.endsWith(u'.' + windowClass, Qt::CaseInsensitive);
}

} // namespace

std::optional<QString> DesktopEntries::iconFor(const QStringList& windowClasses)
{
    if (windowClasses.isEmpty())
        return std::nullopt;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QFileInfoList files = QDir(folder).entryInfoList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name);
        for (const QFileInfo& file : files) {
            const QString baseName = file.completeBaseName();
            const bool byName = std::any_of(windowClasses.begin(), windowClasses.end(),
                                            [&](const QString& windowClass) { return namedAfter(baseName, windowClass); });
            const Entry entry = read(file.filePath());
            if (!byName && (entry.wmClass.isEmpty() || !windowClasses.contains(entry.wmClass, Qt::CaseInsensitive)))
                continue;
            // A match without an icon does not end the search; a later file or folder may still
            // supply one.
            if (!entry.icon.isEmpty())
                return entry.icon;
        }
    }
    return std::nullopt;
}
