#pragma once

#include <QAccessibleInterface>

#include "reader/ReadOnlyAccessibleText.h"

class ReaderArticleAccessible;

// One piece of the reader's article (its title or a paragraph) for a screen reader: a heading or
// a paragraph with its text, placed where it is drawn, or off screen while not laid out. It
// holds no text of its own: it asks the article, which may have been rebuilt meanwhile.
class ReaderParagraphAccessible : public QAccessibleInterface, public ReadOnlyAccessibleText {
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

    QString text(int startOffset, int endOffset) const override;
    int characterCount() const override;

    qsizetype piece() const { return m_piece; }

private:
    QString pieceText() const;

    ReaderArticleAccessible* m_article;
    qsizetype m_piece;
};
