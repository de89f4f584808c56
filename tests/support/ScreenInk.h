#pragma once

#include <QColor>
#include <QImage>
#include <QRect>
#include <algorithm>
#include <cstdlib>

// How much is drawn in `area` of a screen image over a plain `background`: the sum, over its
// pixels, of each one's largest channel difference from the background, in whole pixels (a
// pixel of full contrast counts 1). Text that is missing or blank has none.
inline double inkIn(const QImage& image, const QRect& area, const QColor& background)
{
    const QRect inside = area.intersected(image.rect());
    qint64 sum = 0;
    for (int y = inside.top(); y <= inside.bottom(); ++y) {
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb pixel = image.pixel(x, y);
            sum += std::max({std::abs(qRed(pixel) - background.red()), std::abs(qGreen(pixel) - background.green()),
                             std::abs(qBlue(pixel) - background.blue())});
        }
    }
    return double(sum) / 255.0;
}
