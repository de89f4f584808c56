/*
 * Loads a bundled text table into a hash from symbol to SVG address when constructed, and answers
 * lookups from that hash. icon() is built from pixmap(), which opens the address source() gives,
 * recolours the SVG text and renders it.
 */
#include "theme/IconTable.h"

#include <QFile>
#include <QPainter>
#include <QPixmap>
#include <QSvgRenderer>
#include <QRegularExpression>

IconTable* IconTable::create(QQmlEngine*, QJSEngine*)
{
    IconTable* table = &shared();
    QQmlEngine::setObjectOwnership(table, QQmlEngine::CppOwnership);
    return table;
}

IconTable::IconTable(QObject* parent) : QObject(parent)
{
    QFile table(QStringLiteral(":/icons/icons.table"));
    if (!table.open(QIODevice::ReadOnly | QIODevice::Text))
        return;
    const QRegularExpression blanks(QStringLiteral("\\s+"));
    while (!table.atEnd()) {
        const QString line = QString::fromUtf8(table.readLine()).trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        const QStringList fields = line.split(blanks);
        // A line `a b c` maps a to qrc:/icons/b.svg and ignores c; a symbol listed twice keeps its
        // last line.
        if (fields.size() >= 2)
            m_files.insert(fields.at(0), QStringLiteral("qrc:/icons/%1.svg").arg(fields.at(1)));
    }
}

QUrl IconTable::source(const QString& symbol) const
{
    return QUrl(m_files.value(symbol));
}

QIcon IconTable::icon(const QString& symbol, const QColor& color) const
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        const QPixmap drawn = pixmap(symbol, color, size);
        if (drawn.isNull())
            return {};
        icon.addPixmap(drawn);
    }
    return icon;
}

QPixmap IconTable::pixmap(const QString& symbol, const QColor& color, int size) const
{
    // The path of qrc:/icons/b.svg is /icons/b.svg; the colon in front makes it a resource name
    // QFile can open.
    QFile file(QLatin1Char(':') + source(symbol).path());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray svg = file.readAll();
    // Must happen before the renderer parses the text. HexRgb carries no alpha, so a translucent
    // colour is drawn opaque.
    svg.replace("currentColor", color.name(QColor::HexRgb).toLatin1());
    QSvgRenderer renderer(svg);
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    return pixmap;
}
