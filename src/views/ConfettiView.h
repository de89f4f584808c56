#pragma once

#include <QColor>
#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QSizeF>
#include <QUuid>
#include <QVariantList>
#include <functional>

#include "foundation/Scheduler.h"

// One piece of a confetti burst: where it starts and how it looks, then where it flies.
struct ConfettiPiece {
    QUuid id;
    double x = 0;
    double y = 0;
    double opacity = 1;
    QColor color;
    double rotation = 0;
    double scale = 1;
    int shapeType = 0; // 0 circle, 1 rectangle, 2 triangle, anything else a capsule

    // The flight, drawn once at the start; the view animates towards it (opacity to 0).
    double targetX = 0;
    double targetY = 0;
    double targetRotation = 0;
    double targetScale = 1;
    double delay = 0;    // seconds
    double duration = 0; // seconds
};

// A burst of 120 confetti pieces thrown from the centre of the overlay, removed after four
// seconds. It owns the burst's flag: setting it true starts a burst unless one is running, and
// the end of a burst sets it back to false. The pieces' draws come from a random source that tests
// can seed; the view only animates what is decided here.
class ConfettiView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(ConfettiBurst)
    QML_UNCREATABLE("Owned by the layout")
    Q_PROPERTY(bool isActive READ isActive WRITE setIsActive NOTIFY isActiveChanged)
    Q_PROPERTY(QSizeF size READ size WRITE setSize NOTIFY sizeChanged)
    Q_PROPERTY(QVariantList pieces READ pieceList NOTIFY piecesChanged)

public:
    // A uniform draw in [0, 1].
    using RandomSource = std::function<double()>;

    static constexpr int pieceCount = 120;
    static constexpr qint64 burstMs = 4000;

    explicit ConfettiView(Scheduler& scheduler, QObject* parent = nullptr);

    void setRandomSource(RandomSource source) { m_random = std::move(source); }

    bool isActive() const { return m_isActive; }
    void setIsActive(bool active);
    QSizeF size() const { return m_size; }
    void setSize(QSizeF size);

    const QList<ConfettiPiece>& pieces() const { return m_pieces; }
    QVariantList pieceList() const;
    // The eleven colours pieces are drawn from.
    static QList<QColor> palette();

    void startConfetti(QSizeF size);
    void endConfetti();

signals:
    void isActiveChanged();
    void sizeChanged();
    void piecesChanged();

private:
    double draw(double low, double high);
    int drawIndex(int count);

    Scheduler& m_scheduler;
    RandomSource m_random;
    bool m_isActive = false;
    QSizeF m_size;
    QList<QColor> m_colors;
    QList<ConfettiPiece> m_pieces;
};
