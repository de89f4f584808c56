#pragma once

#include <QAccessibleInterface>

// The text interface of text a screen reader may read but not change: no selection, no caret of
// its own (a say-all starts at the top) and no character boxes. Subclasses answer the text.
class ReadOnlyAccessibleText : public QAccessibleTextInterface {
public:
    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    // The whole text is one run without attributes: a screen reader speaks a line by the runs
    // it finds in it, and would say nothing of runs that hold no character.
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = 0;
        *endOffset = characterCount();
        return {};
    }
};
