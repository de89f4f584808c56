/*
 * Builds image addresses for icons and resolves them again when a view asks for the picture.
 * source() and requestPixmap() have to agree on the prefix and on the percent-encoding.
 */
#include "panels/AppIconImageProvider.h"

#include <QIcon>
#include <QQmlEngine>
#include <QUrl>

#include "theme/ProgramIcon.h"

namespace {
const QString themePrefix = QStringLiteral("theme/");
const QString ownId = QStringLiteral("own");
} // namespace

QPixmap AppIconImageProvider::requestPixmap(const QString& id, QSize* size, const QSize& requestedSize)
{
    const QSize wanted = requestedSize.isValid() ? requestedSize : QSize(64, 64);
    QIcon icon;
    if (id == ownId) {
        icon = ProgramIcon::icon();
    } else if (id.startsWith(themePrefix)) {
        const QString name = QUrl::fromPercentEncoding(id.mid(themePrefix.size()).toUtf8());
        // A leading slash marks a file path; anything else is looked up in the icon theme.
        icon = name.startsWith(u'/') ? QIcon(name) : QIcon::fromTheme(name);
    }
    const QPixmap pixmap = icon.pixmap(wanted);
    if (size)
        *size = pixmap.size();
    return pixmap;
}

void AppIconImageProvider::install(QQmlEngine& engine)
{
    // The engine takes ownership of the provider it is given.
    if (!engine.imageProvider(QString::fromLatin1(name)))
        engine.addImageProvider(QString::fromLatin1(name), new AppIconImageProvider);
}

QString AppIconImageProvider::source(const QString& icon)
{
    // Encoding keeps a path in one segment: "/a/b.png" becomes "theme/%2Fa%2Fb.png".
    return QStringLiteral("image://%1/").arg(QLatin1String(name)) + themePrefix +
           QString::fromLatin1(QUrl::toPercentEncoding(icon));
}

QString AppIconImageProvider::ownSource()
{
    return QStringLiteral("image://%1/").arg(QLatin1String(name)) + ownId;
}
