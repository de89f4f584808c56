/*
 * Looks for a process's PDF through its /proc entries, first among the targets of its open
 * descriptors and then, when those settle nothing, among its command-line arguments. Both lists
 * pass through the same choice, which keeps existing PDF files, takes a sole one outright and
 * otherwise needs the window title to name one. Entries that cannot be read add no paths, so the
 * outcome is an empty result rather than an error.
 */
#include "platform/linux/ProcessDocuments.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

namespace {

QString procPath(qint64 processId, const QString& entry)
{
    return QStringLiteral("/proc/") + QString::number(processId) + u'/' + entry;
}

// An existing regular file named like a PDF or starting as one.
bool isPdfFile(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isAbsolute() || !info.isFile())
        return false;
    if (path.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive))
        return true;
    QFile file(path);
    return file.open(QIODevice::ReadOnly) && file.read(5) == "%PDF-";
}

QStringList openFiles(qint64 processId)
{
    QStringList paths;
    const QDir descriptors(procPath(processId, QStringLiteral("fd")));
    for (const QString& descriptor : descriptors.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        // A deleted file's link ends in " (deleted)" and names no existing file; sockets and
        // pipes name none either.
        const QString target = QFileInfo(descriptors.filePath(descriptor)).symLinkTarget();
        // A descriptor closed since the listing has no target, and a file opened twice is kept
        // once.
        if (!target.isEmpty() && !paths.contains(target))
            paths.append(target);
    }
    return paths;
}

QStringList startArguments(qint64 processId)
{
    QFile file(procPath(processId, QStringLiteral("cmdline")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // Each argument ends in a NUL, so "viewer\0a.pdf\0" splits into "viewer", "a.pdf" and an empty
    // piece that the loop skips; index 0 is the program itself.
    const QList<QByteArray> arguments = file.readAll().split('\0');
    const QDir workingDirectory(QFileInfo(procPath(processId, QStringLiteral("cwd"))).symLinkTarget());
    QStringList paths;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString argument = QString::fromLocal8Bit(arguments.at(i));
        if (argument.isEmpty() || argument.startsWith(u'-'))
            continue;
        const QUrl url(argument);
        const QString path = url.isLocalFile() ? url.toLocalFile() : argument;
        paths.append(QDir::cleanPath(workingDirectory.absoluteFilePath(path)));
    }
    return paths;
}

std::optional<QString> chosen(const QStringList& candidates, const QString& windowTitle)
{
    QStringList pdfs;
    for (const QString& path : candidates) {
        if (isPdfFile(path) && !pdfs.contains(path))
            pdfs.append(path);
    }
    if (pdfs.size() == 1)
        return pdfs.first();
    // Whole paths get a pass of their own before bare names: with /a/x.pdf and /b/x.pdf open and
    // /b/x.pdf in the title, comparing names first would return /a/x.pdf.
    for (const QString& path : pdfs) {
        if (windowTitle.contains(path))
            return path;
    }
    for (const QString& path : pdfs) {
        if (windowTitle.contains(QFileInfo(path).fileName()))
            return path;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> ProcessDocuments::pdfShownBy(qint64 processId, const QString& windowTitle)
{
    if (processId <= 0)
        return std::nullopt;
    if (std::optional<QString> path = chosen(openFiles(processId), windowTitle))
        return path;
    return chosen(startArguments(processId), windowTitle);
}
