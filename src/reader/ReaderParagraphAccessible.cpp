#include "reader/ReaderParagraphAccessible.h"

#include <QQuickItem>
#include <QQuickWindow>

#include "reader/ReaderArticleAccessible.h"

ReaderParagraphAccessible::ReaderParagraphAccessible(ReaderArticleAccessible* article, qsizetype piece)
    : m_article(article), m_piece(piece)
{
}

bool ReaderParagraphAccessible::isValid() const
{
    return m_article->isValid() && m_piece < m_article->pieceCount();
}

QWindow* ReaderParagraphAccessible::window() const
{
    return m_article->window();
}

QAccessibleInterface* ReaderParagraphAccessible::parent() const
{
    return m_article;
}

QString ReaderParagraphAccessible::pieceText() const
{
    return m_article->piece(m_piece).text;
}

// A heading is named by its words, as the program's other headings are; a paragraph is only
// read through its text, so that it is not said twice.
QString ReaderParagraphAccessible::text(QAccessible::Text type) const
{
    return type == QAccessible::Name && m_article->piece(m_piece).heading ? pieceText() : QString();
}

QRect ReaderParagraphAccessible::rect() const
{
    return ReaderArticleAccessible::screenRect(m_article->pieceItem(m_piece));
}

QAccessible::Role ReaderParagraphAccessible::role() const
{
    return m_article->piece(m_piece).heading ? QAccessible::Heading : QAccessible::Paragraph;
}

// Shown while it is laid out inside the article's part of the window; the others wait off
// screen, as the rows of a list that are scrolled away do. The focus stays with the article.
QAccessible::State ReaderParagraphAccessible::state() const
{
    QAccessible::State state;
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    const QRect shown = rect();
    if (shown.isEmpty() || !shown.intersects(m_article->rect()))
        state.offscreen = true;
    return state;
}

void* ReaderParagraphAccessible::interface_cast(QAccessible::InterfaceType type)
{
    return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
}

int ReaderParagraphAccessible::characterCount() const
{
    return int(pieceText().size());
}

QString ReaderParagraphAccessible::text(int startOffset, int endOffset) const
{
    return pieceText().mid(startOffset, endOffset - startOffset);
}
