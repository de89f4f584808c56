#pragma once

#include <QAccessible>
#include <QAccessibleInterface>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QQuickItem>

#include "reader/ReadOnlyAccessibleText.h"
#include "reader/ReaderArticle.h"

class FocusReaderView;

// What a screen reader finds in the reader's text stop: the article as one document whose text
// is the title and every paragraph, a line each, so that a say-all reads it through from the
// caret whatever is laid out; under it the title, the source link and each paragraph in order,
// headings as headings. Its caret is the article's, and the screen reader stays with the
// document as it moves, so that a say-all reads on from there to the end.
//
// Qt Quick gives a text interface only to items with a text role and lays out only the
// paragraphs in sight, so the document and its paragraphs are answered from the view's
// paragraph list, not from the drawn items.
class ReaderArticleAccessible : public QAccessibleInterface, public ReadOnlyAccessibleText {
public:
    // Answers for `stop` (the reader's text stop, whose content item is the paragraph list)
    // from now on, in place of Qt Quick's generic object.
    static void expose(QQuickItem* stop, FocusReaderView* view);

    ReaderArticleAccessible(QQuickItem* stop, FocusReaderView* view);
    ~ReaderArticleAccessible() override;

    // One piece of the article: the title or a row of the paragraph list.
    using Piece = ReaderArticle::Piece;
    qsizetype pieceCount() const;
    Piece piece(qsizetype index) const;
    // The drawn text item of a piece, when it is laid out.
    QQuickItem* pieceItem(qsizetype index) const;
    // Where `item` is drawn on the screen; nothing while it is hidden.
    static QRect screenRect(const QQuickItem* item);

    bool isValid() const override;
    QObject* object() const override;
    QWindow* window() const override;
    QAccessibleInterface* parent() const override;
    QAccessibleInterface* child(int index) const override;
    int childCount() const override;
    int indexOfChild(const QAccessibleInterface* child) const override;
    QAccessibleInterface* childAt(int x, int y) const override;
    QString text(QAccessible::Text type) const override;
    void setText(QAccessible::Text, const QString&) override {}
    QRect rect() const override;
    QAccessible::Role role() const override;
    QAccessible::State state() const override;
    void* interface_cast(QAccessible::InterfaceType type) override;

    // The text interface (read only).
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;

private:
    QQuickItem* list() const;
    QQuickItem* sourceLink() const;
    ReaderArticle* article() const;
    // The children: the title, the source link when shown, then the rows.
    bool hasTitle() const;
    // The child that stands for `piece`, made on first use.
    QAccessibleInterface* pieceChild(qsizetype piece) const;
    // Tells of a move of the caret.
    void caretMoved();
    // Builds the offsets of the pieces on first use after a change.
    void index() const;
    qsizetype pieceAt(int offset) const;
    // Drops what was built from the old text (the offsets, and the children of a replaced one)
    // and tells assistive tools that the pieces changed from `firstNew` on.
    void textChanged(bool replaced, qsizetype firstNew);

    QPointer<QQuickItem> m_stop;
    QPointer<FocusReaderView> m_view;
    QList<QMetaObject::Connection> m_connections;
    mutable QList<int> m_starts;
    mutable QString m_text;
    mutable bool m_indexed = false;
    mutable QHash<qsizetype, QAccessible::Id> m_children;
};
