/*
 * Decides a whole burst up front and publishes it as a list to animate. Raising the flag through
 * setIsActive calls startConfetti with the last size set; that draws the pieces, publishes them
 * and schedules endConfetti, which empties the list and lowers the flag, so that the next trigger
 * counts as a change again. The looks and flights are drawn through draw and drawIndex, which
 * share one random source.
 */
#include "views/ConfettiView.h"

#include <QRandomGenerator>
#include <QVariantMap>
#include <cmath>
#include <numbers>

#include "theme/Theme.h"

ConfettiView::ConfettiView(Scheduler& scheduler, QObject* parent)
    : QObject(parent)
    , m_scheduler(scheduler)
    , m_random([] { return QRandomGenerator::global()->generateDouble(); })
    , m_colors(palette())
{
}

// The constructor keeps the result, so pieces go on using these colours when the appearance
// changes later.
QList<QColor> ConfettiView::palette()
{
    const Theme& theme = Theme::shared();
    return {theme.red(), theme.orange(), theme.yellow(), theme.green(), theme.blue(), theme.purple(),
        theme.pink(), QColor::fromRgbF(1.0f, 0.8f, 0.0f), QColor::fromRgbF(0.0f, 0.8f, 0.8f),
        QColor::fromRgbF(0.2f, 0.9f, 0.4f), QColor::fromRgbF(1.0f, 0.4f, 0.7f)};
}

void ConfettiView::setIsActive(bool active)
{
    if (m_isActive == active)
        return; // a trigger during a burst is no change and starts nothing
    m_isActive = active;
    emit isActiveChanged();
    if (active)
        startConfetti(m_size);
}

void ConfettiView::setSize(QSizeF size)
{
    if (m_size == size)
        return;
    m_size = size;
    emit sizeChanged();
}

double ConfettiView::draw(double low, double high)
{
    return low + std::clamp(m_random(), 0.0, 1.0) * (high - low);
}

int ConfettiView::drawIndex(int count)
{
    // A draw of exactly 1 would land one past the end: with 11 colours it gives 11, which the min
    // brings back to 10. A draw of 0.5 gives 5.5, cut to 5.
    return std::min(count - 1, static_cast<int>(std::clamp(m_random(), 0.0, 1.0) * count));
}

void ConfettiView::startConfetti(QSizeF size)
{
    // A QSizeF that was never set is -1 by -1; taken as 0, it puts the centre at the origin.
    const double centreX = std::max(0.0, size.width()) / 2;
    const double centreY = std::max(0.0, size.height()) / 2;
    QList<ConfettiPiece> pieces;
    pieces.reserve(pieceCount);
    for (int i = 0; i < pieceCount; ++i) {
        ConfettiPiece piece;
        piece.id = QUuid::createUuid();
        piece.x = centreX;
        piece.y = centreY;
        piece.color = m_colors.at(drawIndex(m_colors.size()));
        piece.rotation = draw(0, 360);
        piece.scale = draw(0.8, 2.0);
        piece.shapeType = drawIndex(4);
        pieces.append(piece);
    }
    // The flights are drawn after the looks of all pieces, so a seeded source repeats a burst only
    // while this order of draws is kept.
    for (ConfettiPiece& piece : pieces) {
        const double angle = draw(0, 2 * std::numbers::pi);
        const double distance = draw(300, 800);
        piece.delay = draw(0, 0.1);
        // The latest a piece can land is 0.1 + 3.0 = 3.1 seconds, inside the 4 seconds of the
        // burst.
        piece.duration = draw(1.5, 3.0);
        piece.targetX = centreX + std::cos(angle) * distance;
        piece.targetY = centreY + std::sin(angle) * distance;
        piece.targetRotation = piece.rotation + draw(720, 1440);
        piece.targetScale = piece.scale * draw(0.3, 0.8);
    }
    m_pieces = std::move(pieces);
    emit piecesChanged();
    // The end cannot be cancelled: a hidden or minimised window still clears on time.
    m_scheduler.schedule(burstMs, this, [this] { endConfetti(); });
}

void ConfettiView::endConfetti()
{
    m_pieces.clear();
    emit piecesChanged();
    setIsActive(false);
}

QVariantList ConfettiView::pieceList() const
{
    QVariantList list;
    list.reserve(m_pieces.size());
    for (const ConfettiPiece& piece : m_pieces) {
        list.append(QVariantMap{{"x", piece.x}, {"y", piece.y}, {"color", piece.color},
            {"rotation", piece.rotation}, {"scale", piece.scale}, {"shapeType", piece.shapeType},
            {"targetX", piece.targetX}, {"targetY", piece.targetY},
            {"targetRotation", piece.targetRotation}, {"targetScale", piece.targetScale},
            {"delay", piece.delay}, {"duration", piece.duration}});
    }
    return list;
}
