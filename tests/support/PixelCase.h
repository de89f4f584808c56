#pragma once

#include <QImage>
#include <QQuickItem>
#include <QString>
#include <functional>
#include <optional>

#include "support/PixelMeasure.h"

// One measure of a control on a window's picture, named by the control's objectName, with the
// least value a user can still read or tell apart.
struct PixelCase {
    enum class Check {
        // The control's text against the surface it is written on (the colour around and between
        // its glyphs, or the dominant one of the item named `surface`): a contrast ratio.
        Text,
        // The control's surface against what lies just around it (or against the dominant colour
        // of the item named `surface`, where it sits on a narrow track): the largest channel
        // difference.
        Apart,
        // The control's face belongs to the appearance: how far its lightness (relative
        // luminance, 0 to 1) is on the appearance's side of the middle grey. A white button on a
        // dark sheet measures below zero. A face filled with the accent (a main button) is the
        // same in both appearances, and measures its distance from grey instead.
        Face,
    };
    const char* control;
    Check check;
    double minimum;
    const char* surface = nullptr;
};

// What a case measured: its value, and the colours it was taken from.
struct PixelMeasurement {
    double value = 0;
    QColor foreground;
    QColor background;
    QString describe() const
    {
        if (foreground == background)
            return QStringLiteral("%1 (face %2)").arg(value, 0, 'f', 2).arg(foreground.name());
        return QStringLiteral("%1 (%2 on %3)").arg(value, 0, 'f', 2).arg(foreground.name(), background.name());
    }
};

inline const char* nameOf(PixelCase::Check check)
{
    switch (check) {
    case PixelCase::Check::Text:
        return "text contrast";
    case PixelCase::Check::Apart:
        return "surface apart";
    case PixelCase::Check::Face:
        return "face of its appearance";
    }
    return "";
}

// Measures `check` on `shot` (the picture of the window that holds the items), with `find`
// giving an item by its objectName.
inline std::optional<PixelMeasurement> measure(const QImage& shot, const PixelCase& check, bool dark,
                                               const std::function<QQuickItem*(const QString&)>& find)
{
    using namespace PixelMeasure;
    QQuickItem* control = find(QString::fromLatin1(check.control));
    // A control scrolled out of its window is not measured: it shows nothing.
    if (!control || !control->isVisible() || !shot.rect().contains(sceneRect(control)))
        return std::nullopt;
    QQuickItem* surfaceItem = check.surface ? find(QString::fromLatin1(check.surface)) : control;
    if (!surfaceItem)
        return std::nullopt;
    if (check.check == PixelCase::Check::Apart) {
        const QRect area = sceneRect(control);
        // Inset, so that a rounded corner or a border does not count as the surface.
        const QColor inside = dominant(shot, area.adjusted(4, 4, -4, -4));
        const QColor around = check.surface ? dominant(shot, sceneRect(surfaceItem)) : dominantAround(shot, area, 8);
        return PixelMeasurement{double(distance(inside, around)), inside, around};
    }
    if (check.check == PixelCase::Check::Face) {
        const QColor face = dominant(shot, sceneRect(control).adjusted(2, 2, -2, -2));
        // Middle grey (#777) has a relative luminance of 0.18.
        const double side = face.hsvSaturationF() > 0.5 ? face.hsvSaturationF()
                            : dark ? 0.18 - luminance(face) : luminance(face) - 0.18;
        return PixelMeasurement{side, face, face};
    }
    const QRect text = textRect(control);
    if (text.isEmpty())
        return std::nullopt;
    // What the text is written on: around and between its glyphs, or the named surface.
    const QColor surface = dominant(shot, check.surface ? sceneRect(surfaceItem) : text.adjusted(-2, -2, 2, 2));
    const QColor glyph = glyphColour(shot, text, surface);
    return PixelMeasurement{contrast(glyph, surface), glyph, surface};
}

// How much a control drawn disabled (in `disabled`) differs from itself enabled (in `enabled`):
// the larger change of its surface or its text colour, in channel levels.
inline PixelMeasurement dimming(const QImage& disabled, const QImage& enabled, const QRect& area)
{
    using namespace PixelMeasure;
    const QColor disabledSurface = dominant(disabled, area);
    const QColor enabledSurface = dominant(enabled, area);
    const QColor disabledText = glyphColour(disabled, area, disabledSurface);
    const QColor enabledText = glyphColour(enabled, area, enabledSurface);
    return {double(std::max(distance(disabledSurface, enabledSurface), distance(disabledText, enabledText))),
            disabledText, disabledSurface};
}
