/*
 * Paints the program's icon afresh at each size, a glyph from the icon table over a rounded tile,
 * so no size is scaled from another.
 */
#include "theme/ProgramIcon.h"

#include <QPainter>
#include <QPainterPath>

#include "theme/IconTable.h"

namespace {

// The blue of the light appearance's accent.
const QColor tile(0x00, 0x7a, 0xff);

QPixmap drawn(int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath square;
    const qreal radius = size * 0.225;
    square.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    painter.fillPath(square, tile);
    const int glyph = qRound(size * 0.6);
    // For 48 pixels the glyph is 29 and the inset 19 / 2 = 9, so the odd pixel falls to the right
    // and bottom.
    const int inset = (size - glyph) / 2;
    painter.drawPixmap(inset, inset, IconTable::shared().pixmap(QStringLiteral("waveform"), Qt::white, glyph));
    return pixmap;
}

} // namespace

QIcon ProgramIcon::icon()
{
    QIcon icon;
    for (int size : {16, 24, 32, 48, 64, 128, 256})
        icon.addPixmap(drawn(size));
    return icon;
}
