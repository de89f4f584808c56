#pragma once

#include <QColor>
#include <QHash>
#include <QImage>
#include <QQuickItem>
#include <QRect>
#include <algorithm>
#include <cmath>

// Measures made on a screen picture, as a person judges what they see: how far text stands out
// from what it is written on, and whether one surface stands apart from another.
namespace PixelMeasure {

// Relative luminance of a colour on the screen (sRGB), as contrast guidelines define it.
inline double luminance(QColor colour)
{
    const auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) + 0.0722 * linear(colour.blue());
}

// From 1 (the same) to 21 (black on white).
inline double contrast(QColor a, QColor b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The largest difference of one channel: 0 for the same colour, 255 for black and white.
inline int distance(QColor a, QColor b)
{
    return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

// How many pixels of `area` have each colour.
inline QHash<QRgb, int> colourCounts(const QImage& image, const QRect& area)
{
    QHash<QRgb, int> counts;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x)
            ++counts[image.pixel(x, y) | 0xff000000];
    }
    return counts;
}

inline QColor mostCommon(const QHash<QRgb, int>& counts)
{
    const auto best = std::max_element(counts.cbegin(), counts.cend());
    return best == counts.cend() ? QColor() : QColor::fromRgb(best.key());
}

// The colour most of `area` has. Colours within 8 levels of each other count as one, so that
// a surface drawn as a faint gradient still has one colour: their mean.
inline QColor dominant(const QImage& image, const QRect& area)
{
    struct Bin {
        qint64 red = 0, green = 0, blue = 0;
        int count = 0;
    };
    QHash<QRgb, Bin> bins;
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            Bin& bin = bins[qRgb(qRed(pixel) >> 3, qGreen(pixel) >> 3, qBlue(pixel) >> 3)];
            bin.red += qRed(pixel);
            bin.green += qGreen(pixel);
            bin.blue += qBlue(pixel);
            ++bin.count;
        }
    }
    const auto best = std::max_element(bins.cbegin(), bins.cend(),
                                       [](const Bin& a, const Bin& b) { return a.count < b.count; });
    if (best == bins.cend())
        return {};
    return QColor(int(best->red / best->count), int(best->green / best->count), int(best->blue / best->count));
}

// The colour most of a band `width` pixels wide just outside `area` has: what `area` lies on.
inline QColor dominantAround(const QImage& image, const QRect& area, int width)
{
    const QRect outer = area.adjusted(-width, -width, width, width).intersected(image.rect());
    QImage band = image.copy(outer);
    // What lies inside is painted over with a colour no screen shows, then left out.
    constexpr QRgb hole = 0xff010203;
    const QRect inner = area.translated(-outer.topLeft());
    for (int y = std::max(0, inner.top()); y <= std::min(band.height() - 1, inner.bottom()); ++y) {
        for (int x = std::max(0, inner.left()); x <= std::min(band.width() - 1, inner.right()); ++x)
            band.setPixel(x, y, hole);
    }
    QHash<QRgb, int> counts;
    for (int y = 0; y < band.height(); ++y) {
        for (int x = 0; x < band.width(); ++x) {
            if (band.pixel(x, y) != hole)
                ++counts[band.pixel(x, y) | 0xff000000];
        }
    }
    return mostCommon(counts);
}

// The colour of the glyphs written in `area` on `surface`: the one that stands out most from the
// surface among those seen at least on a few pixels (the full ink of a stem, not one stray
// pixel of smoothing). The surface itself when nothing is written.
inline QColor glyphColour(const QImage& image, const QRect& area, QColor surface)
{
    const QHash<QRgb, int> counts = colourCounts(image, area);
    QColor best = surface;
    double bestContrast = 1.0;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it) {
        const double c = contrast(QColor::fromRgb(it.key()), surface);
        if (it.value() >= 3 && c > bestContrast) {
            best = QColor::fromRgb(it.key());
            bestContrast = c;
        }
    }
    return best;
}

// Where `item` is in its window's picture.
inline QRect sceneRect(const QQuickItem* item)
{
    return item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect();
}

// Where the text shown inside `item` is drawn (every visible text, text field and placeholder
// under it, clipped to it); empty when it shows none.
inline QRect textRect(const QQuickItem* item, const QQuickItem* within = nullptr)
{
    if (!within)
        within = item;
    QRect found;
    if (!item->isVisible() || item->opacity() == 0)
        return found;
    const bool isText = item->inherits("QQuickText") || item->inherits("QQuickTextInput") || item->inherits("QQuickTextEdit");
    if (isText && !item->property("text").toString().isEmpty()) {
        const double contentWidth = std::min(item->width(), item->property("contentWidth").toDouble());
        const double contentHeight = std::min(item->height(), item->property("contentHeight").toDouble());
        const double left = item->property("leftPadding").toDouble();
        double x = left;
        const int horizontal = item->property("horizontalAlignment").toInt();
        if (horizontal & Qt::AlignHCenter)
            x = (item->width() - contentWidth) / 2;
        else if (horizontal & Qt::AlignRight)
            x = item->width() - contentWidth - item->property("rightPadding").toDouble();
        double y = item->property("topPadding").toDouble();
        const int vertical = item->property("verticalAlignment").toInt();
        if (vertical & Qt::AlignVCenter)
            y = (item->height() - contentHeight) / 2;
        else if (vertical & Qt::AlignBottom)
            y = item->height() - contentHeight;
        found = item->mapRectToScene(QRectF(x, y, contentWidth, contentHeight)).toAlignedRect();
    }
    for (const QQuickItem* child : item->childItems())
        found |= textRect(child, within);
    return found.intersected(sceneRect(within));
}

} // namespace PixelMeasure
