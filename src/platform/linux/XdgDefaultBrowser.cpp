#include "platform/linux/XdgDefaultBrowser.h"

#include <QFile>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>

#include "foundation/Scheduler.h"

namespace {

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

} // namespace

std::optional<DefaultBrowser::Browser> XdgDefaultBrowser::browserForDesktopId(const QString& desktopId)
{
    QString id = desktopId.trimmed();
    if (id.endsWith(QLatin1String(".desktop")))
        id.chop(8);
    // The id becomes part of a file name: only a plain name is looked up, never a path.
    static const QRegularExpression plainName(QStringLiteral("^[A-Za-z0-9_][A-Za-z0-9_.+-]*$"));
    if (!plainName.match(id).hasMatch() || id.contains(QLatin1String("..")))
        return std::nullopt;
    if (const auto known = knownBrowserIds().constFind(id); known != knownBrowserIds().constEnd())
        return Browser{*known, {}};
    QString name;
    const QString entry =
        QStandardPaths::locate(QStandardPaths::ApplicationsLocation, id + QStringLiteral(".desktop"));
    if (QFile file(entry); !entry.isEmpty() && file.open(QIODevice::ReadOnly))
        name = nameOfDesktopEntry(file.read(64 * 1024));
    return Browser{id, name};
}

QString XdgDefaultBrowser::nameOfDesktopEntry(const QByteArray& contents)
{
    bool inMainGroup = false;
    for (const QByteArray& rawLine : contents.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inMainGroup = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inMainGroup || !line.startsWith(QLatin1String("Name=")))
            continue;
        QString name = line.mid(5);
        // Escaped line breaks and tabs would break the sentences the name is shown in.
        name.replace(QLatin1String("\\n"), QLatin1String(" "))
            .replace(QLatin1String("\\t"), QLatin1String(" "))
            .replace(QLatin1String("\\r"), QLatin1String(" "));
        return name.simplified();
    }
    return {};
}

void XdgDefaultBrowser::lookUp(QObject* context, std::function<void(std::optional<Browser>)> completion)
{
    auto* process = new QProcess;
    auto finish = std::make_shared<std::function<void(std::optional<Browser>)>>(std::move(completion));
    QPointer<QObject> guard(context);
    auto answer = [process, finish, guard](std::optional<Browser> browser) {
        if (!*finish)
            return;
        const auto done = std::exchange(*finish, {});
        process->disconnect();
        if (process->state() != QProcess::NotRunning) {
            process->kill();
            process->waitForFinished(100);
        }
        process->deleteLater();
        if (guard)
            done(std::move(browser));
    };
    QObject::connect(process, &QProcess::errorOccurred, process, [answer](QProcess::ProcessError) { answer(std::nullopt); });
    QObject::connect(process, &QProcess::finished, process, [process, answer](int exitCode, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || exitCode != 0)
            return answer(std::nullopt);
        const QByteArray output = process->readAllStandardOutput().left(4096);
        const QList<QByteArray> lines = output.trimmed().split('\n');
        answer(lines.size() == 1 ? browserForDesktopId(QString::fromUtf8(lines.first())) : std::nullopt);
    });
    Scheduler::shared().schedule(m_timeoutMs, process, [answer] { answer(std::nullopt); });
    process->start(QStringLiteral("xdg-settings"), {QStringLiteral("get"), QStringLiteral("default-web-browser")});
}
