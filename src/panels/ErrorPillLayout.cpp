/*
 * Measures the error pill with the panel font, so that the window can be sized before the text is
 * drawn. size() builds on the row height, which builds on the line count, which depends on the
 * width left beside the button.
 */
#include "panels/ErrorPillLayout.h"

#include <QFontMetricsF>
#include <QTextLayout>
#include <QtMath>

#include "theme/Theme.h"

namespace {
const QString settingsText = QStringLiteral("Open Settings");
constexpr int settingsPadding = 12;
} // namespace

int ErrorPillLayout::settingsButtonWidth()
{
    const QFontMetricsF metrics(Theme::shared().panelFont(buttonPixelSize, QFont::Medium));
    // Rounded up, so a fractional text width is not cut.
    return qCeil(metrics.horizontalAdvance(settingsText)) + settingsPadding;
}

int ErrorPillLayout::messageWidth(bool isPermissionError)
{
    // A plain error has 240 - 2 * 14 = 212 pixels; a permission error starts from 252 and gives up
    // the button and its spacing.
    const int room = width(isPermissionError) - 2 * horizontalPadding;
    return isPermissionError ? room - settingsButtonWidth() - buttonSpacing : room;
}

// Broken as the pill's text breaks it: at word boundaries, inside a word only where it must.
int ErrorPillLayout::messageLines(const QString& message, bool isPermissionError)
{
    if (message.isEmpty())
        return 0;
    QTextLayout layout(message, Theme::shared().panelFont(messagePixelSize));
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    int lines = 0;
    layout.beginLayout();
    while (lines < maximumMessageLines) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        // The width decides where this line ends, and so where the next createLine() begins.
        line.setLineWidth(messageWidth(isPermissionError));
        ++lines;
    }
    layout.endLayout();
    return lines;
}

int ErrorPillLayout::messageRowHeight(const QString& message, bool isPermissionError)
{
    const int lines = messageLines(message, isPermissionError);
    if (lines == 0)
        return 0;
    const QFontMetricsF metrics(Theme::shared().panelFont(messagePixelSize));
    return qCeil(lines * metrics.lineSpacing());
}

QSize ErrorPillLayout::size(const QString& message, bool isPermissionError)
{
    const int row = messageRowHeight(message, isPermissionError);
    // Without a message the height is 2 * 10 + 18 = 38; a row of 15 makes it 38 + 6 + 15 = 59.
    const int height = 2 * verticalPadding + titleRowHeight + (row > 0 ? rowSpacing + row : 0);
    return {width(isPermissionError), height};
}
