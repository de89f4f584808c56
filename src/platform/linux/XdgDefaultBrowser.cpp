#include "platform/linux/XdgDefaultBrowser.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QStandardPaths>

#include "foundation/Scheduler.h"

namespace {

constexpr qint64 largestFileRead = 1024 * 1024;

// Desktop ids of the browsers the rest of the program knows, by the identifier it knows them by.
const QHash<QString, QString>& knownBrowserIds()
{
    static const QHash<QString, QString> ids{
        {QStringLiteral("firefox"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("firefox-esr"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("org.mozilla.firefox"), QStringLiteral("org.mozilla.firefox")},
        {QStringLiteral("google-chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("com.google.Chrome"), QStringLiteral("com.google.Chrome")},
        {QStringLiteral("brave-browser"), QStringLiteral("com.brave.Browser")},
        {QStringLiteral("com.brave.Browser"), QStringLiteral("com.brave.Browser")},
        {QStringLiteral("microsoft-edge"), QStringLiteral("com.microsoft.edgemac")},
        {QStringLiteral("com.microsoft.Edge"), QStringLiteral("com.microsoft.edgemac")},
    };
    return ids;
}

// A desktop id without ".desktop", or nothing when it is not a plain file name: the id becomes
// part of a file name, and a path is never looked up.
std::optional<QString> plainDesktopId(const QString& desktopId)
{
    QString id = desktopId.trimmed();
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.+-]*$"));
    if (!plainName.match(id).hasMatch() || id.contains(QLatin1String("..")))
        return std::nullopt;
    return id;
}

QString installedEntry(const QString& plainId)
{
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, plainId + QStringLiteral(".desktop"));
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.read(largestFileRead) : QByteArray();
}

// The value of `key` in `group` of a desktop entry or an association list, the first one given.
std::optional<QString> valueIn(const QByteArray& contents, const QString& group, QLatin1StringView key)
{
    bool inGroup = false;
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(u'[')) {
            inGroup = line == u'[' + group + u']';
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (inGroup && equals > 0 && QStringView(line).left(equals).trimmed() == key)
            return line.mid(equals + 1).trimmed();
    }
    return std::nullopt;
}

// The association lists, the one that decides first: in each folder the lists of the desktops
// the session runs come before the common one, and the user's folders before the system's.
QStringList associationLists()
{
    QStringList names;
    for (const QString& desktop : qEnvironmentVariable("XDG_CURRENT_DESKTOP").split(u':', Qt::SkipEmptyParts)) {
        if (plainDesktopId(desktop))
            names << desktop.toLower() + QStringLiteral("-mimeapps.list");
    }
    names << QStringLiteral("mimeapps.list");
    QStringList lists;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation)) {
        for (const QString& name : names)
            lists << folder + u'/' + name;
    }
    // The applications folders also keep the older defaults.list, after their own mimeapps.list.
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        for (const QString& name : names + QStringList{QStringLiteral("defaults.list")})
            lists << folder + u'/' + name;
    }
    return lists;
}

// Every desktop id the lists name as the default for `mimeType`, the one preferred first.
QStringList defaultsFor(QLatin1StringView mimeType)
{
    QStringList ids;
    for (const QString& list : associationLists()) {
        const auto listed = valueIn(contentsOf(list), QStringLiteral("Default Applications"), mimeType);
        if (listed)
            ids << listed->split(u';', Qt::SkipEmptyParts);
    }
    return ids;
}

// Every installed application that declares it opens `mimeType`, the user's first.
QStringList declaredHandlersOf(QLatin1StringView mimeType)
{
    QStringList ids;
    for (const QString& folder : QStandardPaths::standardLocations(QStandardPaths::ApplicationsLocation)) {
        const QDir applications(folder);
        for (const QString& file : applications.entryList({QStringLiteral("*.desktop")}, QDir::Files, QDir::Name)) {
            const auto types = valueIn(contentsOf(applications.filePath(file)), QStringLiteral("Desktop Entry"),
                                       QLatin1StringView("MimeType"));
            if (types && types->split(u';', Qt::SkipEmptyParts).contains(mimeType))
                ids << file;
        }
    }
    return ids;
}

// A listed application that is not installed leaves the choice to the next one listed.
std::optional<DefaultBrowser::Browser> firstInstalled(const QStringList& desktopIds)
{
    for (const QString& listed : desktopIds) {
        const auto id = plainDesktopId(listed);
        if (id && !installedEntry(*id).isEmpty())
            return XdgDefaultBrowser::browserForDesktopId(*id);
    }
    return std::nullopt;
}

// As the desktop opens a web address: with the default that the lists name, or when they name
// none, with an application that declares it opens such addresses.
std::optional<DefaultBrowser::Browser> defaultBrowser()
{
    const QLatin1StringView webAddresses[] = {QLatin1StringView("x-scheme-handler/http"),
                                              QLatin1StringView("x-scheme-handler/https")};
    for (const auto& choices : {&defaultsFor, &declaredHandlersOf}) {
        for (const QLatin1StringView mimeType : webAddresses) {
            if (auto browser = firstInstalled(choices(mimeType)))
                return browser;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<DefaultBrowser::Browser> XdgDefaultBrowser::browserForDesktopId(const QString& desktopId)
{
    const auto id = plainDesktopId(desktopId);
    if (!id)
        return std::nullopt;
    if (const auto known = knownBrowserIds().constFind(*id); known != knownBrowserIds().constEnd())
        return Browser{*known, {}};
    const QString entry = installedEntry(*id);
    return Browser{*id, entry.isEmpty() ? QString() : nameOfDesktopEntry(contentsOf(entry))};
}

QString XdgDefaultBrowser::nameOfDesktopEntry(const QByteArray& contents)
{
    QString name = valueIn(contents, QStringLiteral("Desktop Entry"), QLatin1StringView("Name")).value_or(QString());
    // Escaped line breaks and tabs would break the sentences the name is shown in.
    name.replace(QLatin1String("\\n"), QLatin1String(" "))
        .replace(QLatin1String("\\t"), QLatin1String(" "))
        .replace(QLatin1String("\\r"), QLatin1String(" "));
    return name.simplified();
}

void XdgDefaultBrowser::lookUp(QObject* context, std::function<void(std::optional<Browser>)> completion)
{
    Scheduler::shared().later(context, [completion = std::move(completion), browser = defaultBrowser()] { completion(browser); });
}
