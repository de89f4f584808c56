#pragma once

#include <QSize>
#include <QString>

// How the HUD's error pill lays out: a title row, then the message on as many lines as it takes
// (up to `maximumMessageLines`, cut at the tail beyond), beside "Open Settings" for a permission
// error; without a message the title row stands alone. The HUD window takes the pill's height,
// so that a message shows whole rather than cut at the edge of one line.
class ErrorPillLayout {
public:
    static constexpr int defaultWidth = 240;
    static constexpr int permissionWidth = 280;
    static constexpr int horizontalPadding = 14;
    static constexpr int verticalPadding = 10;
    static constexpr int titleRowHeight = 18;
    static constexpr int rowSpacing = 6;
    static constexpr int buttonSpacing = 8;
    static constexpr int maximumMessageLines = 3;
    static constexpr int messagePixelSize = 10;
    static constexpr int buttonPixelSize = 10;

    static int width(bool isPermissionError) { return isPermissionError ? permissionWidth : defaultWidth; }
    // "Open Settings" with its padding.
    static int settingsButtonWidth();
    static int messageWidth(bool isPermissionError);
    // The lines `message` takes in its room, at most `maximumMessageLines`; 0 without a message.
    static int messageLines(const QString& message, bool isPermissionError);
    // The message's row: the height of its lines. "Open Settings" is centred on it and may
    // reach a little into the spacing around it.
    static int messageRowHeight(const QString& message, bool isPermissionError);
    static QSize size(const QString& message, bool isPermissionError);
};
