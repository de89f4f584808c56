#pragma once

#include <QObject>
#include <QQmlEngine>

class FocusReaderController;
class ReaderParagraphModel;

// The reader's text as it is read piece by piece: its title, then each row of the paragraph
// list, with a caret at the start of one piece. The keys a reader of a document uses move the
// caret: a step of a piece up or down, or a jump to either end or to the next or previous
// heading; a screen reader says the piece it lands on, a heading as one.
class ReaderArticle : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The reader view has its article")

public:
    struct Piece {
        QString text;
        bool heading = false;
    };

    ReaderArticle(FocusReaderController& controller, ReaderParagraphModel& rows, QObject* parent = nullptr);

    bool hasTitle() const;
    qsizetype pieceCount() const;
    Piece piece(qsizetype index) const;
    // The row of the paragraph list that draws `piece`; -1 for the title.
    int rowOf(qsizetype piece) const { return int(piece - (hasTitle() ? 1 : 0)); }

    // The piece the caret is at the start of.
    qsizetype caret() const { return m_caret; }
    // Whether the caret came to its piece by a jump (an end or a heading key), and has not moved
    // since.
    bool jumped() const { return m_jumped; }
    // Puts the caret at the start of `piece`, as an assistive tool asks.
    void setCaret(qsizetype piece);
    // A key pressed while the text has the keys: Up and Down move the caret a piece, Home and End
    // (also with Ctrl) to the first or the last piece, H and Shift+H to the next or the previous
    // heading. True when the key is one of these, whether or not the caret could move.
    Q_INVOKABLE bool press(int key, int modifiers);

signals:
    // The caret moved, by a jump or by a step.
    void caretMoved(bool jumped);
    // Then, where a screen reader would not say all of the piece the caret landed on: what to say.
    void landed(const QString& words);
    // A heading key moved the caret to the piece drawn in `row` (-1: the title), which the view
    // brings into sight.
    void headingReached(int row);

private:
    // What is said of the piece the caret lands on beside the line a screen reader reads there:
    // a heading as one ("Why It Helps heading"); the piece of a jump, or of a step that found
    // the caret already there, whose line a screen reader does not say after such a key; nothing
    // for a step to a paragraph.
    QString landing(qsizetype piece, bool jumped, bool moved) const;
    // The next (step 1) or previous (step -1) heading from the caret.
    qsizetype headingFrom(int step) const;
    void moveTo(qsizetype piece, bool jumped);

    FocusReaderController& m_controller;
    ReaderParagraphModel& m_rows;
    qsizetype m_caret = 0;
    bool m_jumped = false;
};
