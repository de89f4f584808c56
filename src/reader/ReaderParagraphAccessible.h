#pragma once

#include <QAccessibleInterface>

class ReaderArticleAccessible;

// One piece of the reader's article (its title or a paragraph) for a screen reader: a heading or
// a paragraph with its text, placed where it is drawn, or off screen while not laid out. It
// holds no text of its own: it asks the article, which may have been rebuilt meanwhile.
class ReaderParagraphAccessible : public QAccessibleInterface, public QAccessibleTextInterface {
public:
    ReaderParagraphAccessible(ReaderArticleAccessible* article, qsizetype piece);

    bool isValid() const override;
    QObject* object() const override { return nullptr; }
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    void selection(int, int* startOffset, int* endOffset) const override { *startOffset = *endOffset = 0; }
    int selectionCount() const override { return 0; }
    void addSelection(int, int) override {}
    void removeSelection(int) override {}
    void setSelection(int, int, int) override {}
    int cursorPosition() const override { return 0; }
    void setCursorPosition(int) override {}
    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int) const override { return {}; }
    int offsetAtPoint(const QPoint&) const override { return -1; }
    void scrollToSubstring(int, int) override {}
    QString attributes(int, int* startOffset, int* endOffset) const override
    {
        *startOffset = *endOffset = 0;
        return {};
    }

    qsizetype piece() const { return m_piece; }

private:
    QString pieceText() const;

    ReaderArticleAccessible* m_article;
    qsizetype m_piece;
};
