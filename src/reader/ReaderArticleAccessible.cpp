/*
 * Answers assistive tools for the reader's text stop from the article's pieces instead of the
 * drawn items. expose() records the stop and its view, and Qt then gets the object through the
 * factory. Text queries run on one joined string with a list of piece starts, built by index() on
 * first need and dropped by textChanged(). Children are made on request and kept by id under their
 * piece number. The source link is a child but has no part in the text, so from the link on a
 * child's index is one more than its piece number.
 */
#include "reader/ReaderArticleAccessible.h"

#include <QQuickWindow>
#include <QTextBoundaryFinder>

#include "reader/FocusReaderController.h"
#include "reader/FocusReaderView.h"
#include "reader/ReaderParagraphAccessible.h"
#include "reader/ReaderParagraphModel.h"

namespace {

// The text stops that answer as an article, each with its view.
QHash<QObject*, QPointer<FocusReaderView>>& exposed()
{
    static QHash<QObject*, QPointer<FocusReaderView>> stops;
    return stops;
}

QAccessibleInterface* articleFactory(const QString&, QObject* object)
{
    // Qt asks a factory about objects of many kinds; a null answer leaves the object to the other
    // factories. A stop whose view has been destroyed gets null too.
    const auto stop = exposed().constFind(object);
    if (stop == exposed().constEnd() || !stop.value())
        return nullptr;
    return new ReaderArticleAccessible(static_cast<QQuickItem*>(object), stop.value());
}

// Whether Qt Quick lists `item` to assistive tools: it has the Accessible attached object, which
// every item with a role or a name has.
bool isListed(const QQuickItem* item)
{
    for (const QObject* child : item->children()) {
        // Compared by name because the attached type is private to Qt Quick.
        if (qstrcmp(child->metaObject()->className(), "QQuickAccessibleAttached") == 0)
            return true;
    }
    return false;
}

// The boundaries around `offset` in `text`, a piece of the article.
std::pair<int, int> boundariesIn(const QString& text, int offset, QAccessible::TextBoundaryType type)
{
    QTextBoundaryFinder::BoundaryType finderType;
    switch (type) {
    case QAccessible::CharBoundary:
        finderType = QTextBoundaryFinder::Grapheme;
        break;
    case QAccessible::WordBoundary:
        finderType = QTextBoundaryFinder::Word;
        break;
    case QAccessible::SentenceBoundary:
        finderType = QTextBoundaryFinder::Sentence;
        break;
    default:
        return {0, int(text.size())};
    }
    QTextBoundaryFinder finder(finderType, text);
    finder.setPosition(offset);
    // In "One two", offset 5 is inside a word: the start goes back to 4 and the end is 7. Offset 4
    // is already a boundary and stays the start.
    const int start = finder.isAtBoundary() ? offset : int(std::max<qsizetype>(0, finder.toPreviousBoundary()));
    // The search backwards may have moved the finder, so it is put back before looking forwards.
    finder.setPosition(offset);
    const qsizetype next = finder.toNextBoundary();
    return {start, next < 0 ? int(text.size()) : int(next)};
}

} // namespace

QRect ReaderArticleAccessible::screenRect(const QQuickItem* item)
{
    if (!item || !item->window() || !item->isVisible())
        return {};
    const QPointF topLeft = item->mapToScene(QPointF(0, 0));
    return {item->window()->mapToGlobal(topLeft.toPoint()), QSize(int(item->width()), int(item->height()))};
}

void ReaderArticleAccessible::expose(QQuickItem* stop, FocusReaderView* view)
{
    QAccessible::installFactory(articleFactory);
    // Must come before the queries below, because the factory answers only for stops found here.
    exposed().insert(stop, view);
    // By the time this runs the item is partly destroyed, so the pointer serves only as a key.
    QObject::connect(stop, &QObject::destroyed, [stop] { exposed().remove(stop); });
    // Qt Quick may have answered for the stop while it was built: that answer goes.
    QAccessibleInterface* existing = QAccessible::queryAccessibleInterface(stop);
    // Qt caches one interface per object. Deleting the generic one lets the second query reach the
    // factory.
    if (existing && !dynamic_cast<ReaderArticleAccessible*>(existing)) {
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(existing));
        QAccessible::queryAccessibleInterface(stop);
    }
}

ReaderArticleAccessible::ReaderArticleAccessible(QQuickItem* stop, FocusReaderView* view)
    : m_stop(stop), m_view(view)
{
    ReaderParagraphModel* rows = view->paragraphs();
    // This class is no QObject, so the model serves as the context of the connections. They don't
    // end with this object, which is why they are kept for the destructor to disconnect.
    m_connections = {
        QObject::connect(rows, &QAbstractItemModel::modelReset, rows, [this] { textChanged(true, 0); }),
        QObject::connect(rows, &QAbstractItemModel::rowsInserted, rows,
                         [this](const QModelIndex&, int first) { textChanged(false, first + (hasTitle() ? 1 : 0)); }),
        QObject::connect(view->controller(), &FocusReaderController::titleChanged, rows, [this] {
            // A title that comes or goes renumbers the pieces, so it counts as a replaced text;
            // the title is also the document's name.
            textChanged(true, 0);
            QAccessibleEvent event(this, QAccessible::NameChanged);
            QAccessible::updateAccessibility(&event);
        }),
        QObject::connect(view->article(), &ReaderArticle::caretMoved, rows, [this] { caretMoved(); }),
    };
}

ReaderArticleAccessible::~ReaderArticleAccessible()
{
    // Disconnected first, since the lambdas hold this pointer. The children hold it as well and
    // must not outlive it.
    for (const QMetaObject::Connection& connection : std::as_const(m_connections))
        QObject::disconnect(connection);
    for (QAccessible::Id id : std::as_const(m_children))
        QAccessible::deleteAccessibleInterface(id);
}

void ReaderArticleAccessible::textChanged(bool replaced, qsizetype firstNew)
{
    // Invalidated before any event goes out, so that a tool that reads the text in response gets
    // the new one.
    m_indexed = false;
    m_starts.clear();
    m_text.clear();
    if (replaced) {
        // The map is emptied before the interfaces are deleted, so no lookup can meet an id that
        // is going away.
        const auto children = std::exchange(m_children, {});
        for (QAccessible::Id id : children)
            QAccessible::deleteAccessibleInterface(id);
    }
    // One event says the article's pieces changed, from its first new piece on. Qt's bridge would
    // report a reorder as one event per piece, thousands for a long read, each in a form that
    // AT-SPI's client rejects; a created child it reports once, in the form AT-SPI defines.
    if (firstNew >= pieceCount())
        return;
    // Turns a piece number into a child index. With a title and a link, new piece 4 is child 5,
    // while the title remains child 0.
    const bool afterLink = sourceLink() && firstNew >= (hasTitle() ? 1 : 0);
    if (QAccessibleInterface* first = child(int(firstNew) + (afterLink ? 1 : 0))) {
        QAccessibleEvent event(first, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&event);
    }
}

ReaderArticle* ReaderArticleAccessible::article() const
{
    // The view pointer clears itself when the view is destroyed; the callers then answer with no
    // title, no pieces and no text.
    return m_view ? m_view->article() : nullptr;
}

bool ReaderArticleAccessible::hasTitle() const
{
    return m_view && article()->hasTitle();
}

qsizetype ReaderArticleAccessible::pieceCount() const
{
    return m_view ? article()->pieceCount() : 0;
}

ReaderArticleAccessible::Piece ReaderArticleAccessible::piece(qsizetype index) const
{
    return m_view ? article()->piece(index) : Piece{};
}

QQuickItem* ReaderArticleAccessible::list() const
{
    return m_stop ? m_stop->property("contentItem").value<QQuickItem*>() : nullptr;
}

QQuickItem* ReaderArticleAccessible::pieceItem(qsizetype index) const
{
    QQuickItem* view = list();
    if (!view)
        return nullptr;
    if (hasTitle() && index == 0) {
        // The title is drawn in the list's header, outside its rows, and is found by its object
        // name.
        const auto* header = view->property("headerItem").value<QQuickItem*>();
        return header ? header->findChild<QQuickItem*>(QStringLiteral("articleTitle")) : nullptr;
    }
    const int row = int(index - (hasTitle() ? 1 : 0));
    QQuickItem* delegate = nullptr;
    // The list gives null for a row it has not laid out. The object name looked up next must carry
    // the same row number, such as "paragraph_7" for row 7.
    QMetaObject::invokeMethod(view, "itemAtIndex", Q_RETURN_ARG(QQuickItem*, delegate), Q_ARG(int, row));
    return delegate ? delegate->findChild<QQuickItem*>(QStringLiteral("paragraph_%1").arg(row)) : nullptr;
}

QQuickItem* ReaderArticleAccessible::sourceLink() const
{
    QQuickItem* view = list();
    const auto* header = view ? view->property("headerItem").value<QQuickItem*>() : nullptr;
    auto* link = header ? header->findChild<QQuickItem*>(QStringLiteral("sourceLink")) : nullptr;
    // A hidden link counts as absent, so the child indexes after it change with its visibility.
    return link && link->isVisible() ? link : nullptr;
}

bool ReaderArticleAccessible::isValid() const
{
    return m_stop && m_view;
}

QObject* ReaderArticleAccessible::object() const
{
    return m_stop;
}

QWindow* ReaderArticleAccessible::window() const
{
    return m_stop ? m_stop->window() : nullptr;
}

QAccessibleInterface* ReaderArticleAccessible::parent() const
{
    if (!m_stop)
        return nullptr;
    // The parent reported must be one that assistive tools can see, so unlisted ancestors are
    // skipped. The window's content item stands for the window itself.
    QQuickItem* top = m_stop->window() ? m_stop->window()->contentItem() : nullptr;
    for (QQuickItem* item = m_stop->parentItem(); item; item = item->parentItem()) {
        if (item == top)
            return QAccessible::queryAccessibleInterface(m_stop->window());
        if (isListed(item))
            return QAccessible::queryAccessibleInterface(item);
    }
    return nullptr;
}

int ReaderArticleAccessible::childCount() const
{
    return int(pieceCount()) + (sourceLink() ? 1 : 0);
}

QAccessibleInterface* ReaderArticleAccessible::child(int index) const
{
    if (index < 0 || index >= childCount())
        return nullptr;
    // With title and link the children are title, link, piece 1, piece 2, so child 2 is piece 1.
    // Without a title the link is child 0 and child 1 is piece 0.
    QQuickItem* link = sourceLink();
    const int linkIndex = hasTitle() ? 1 : 0;
    if (link && index == linkIndex)
        return QAccessible::queryAccessibleInterface(link);
    return pieceChild(link && index > linkIndex ? index - 1 : index);
}

QAccessibleInterface* ReaderArticleAccessible::pieceChild(qsizetype piece) const
{
    // Kept as an id, not a pointer, because Qt's accessibility cache owns the interface once it is
    // registered.
    if (const auto known = m_children.constFind(piece); known != m_children.constEnd())
        return QAccessible::accessibleInterface(known.value());
    auto* made = new ReaderParagraphAccessible(const_cast<ReaderArticleAccessible*>(this), piece);
    // Registering hands the child over to Qt, so it is freed through deleteAccessibleInterface and
    // never with delete.
    m_children.insert(piece, QAccessible::registerAccessibleInterface(made));
    return made;
}

// Orca says the line the caret lands on after Up or Down, only the character there after Home and
// End, and nothing after any other key (H): the article says the rest where the caret lands
// (ReaderArticle::landed). The focus stays with the document, where Orca's say-all starts: this Qt
// cannot tell that one piece flows to the next, so a piece given the focus would be read alone.
void ReaderArticleAccessible::caretMoved()
{
    QAccessibleTextCursorEvent event(this, cursorPosition());
    QAccessible::updateAccessibility(&event);
}

int ReaderArticleAccessible::indexOfChild(const QAccessibleInterface* child) const
{
    if (!child)
        return -1;
    QQuickItem* link = sourceLink();
    const int linkIndex = hasTitle() ? 1 : 0;
    // The link's interface comes from Qt Quick, so it is recognised by its object.
    if (link && child->object() == link)
        return linkIndex;
    const auto* paragraph = dynamic_cast<const ReaderParagraphAccessible*>(child);
    // A paragraph whose piece is not in the map, such as one from a replaced text, has no index.
    if (!paragraph || !m_children.contains(paragraph->piece()))
        return -1;
    // The reverse of child(): with title and link, piece 1 gives index 2.
    const int index = int(paragraph->piece());
    return link && index >= linkIndex ? index + 1 : index;
}

// Only the title, the link and the paragraph the list has under the point are tried: a long
// text's other paragraphs are not laid out, and asking each would make them all.
QAccessibleInterface* ReaderArticleAccessible::childAt(int x, int y) const
{
    QQuickItem* view = list();
    if (!view || !rect().contains(x, y))
        return nullptr;
    // The title and the link come before the rows, so row 0 is the child at this index.
    const int headed = (hasTitle() ? 1 : 0) + (sourceLink() ? 1 : 0);
    for (int i = 0; i < headed; ++i) {
        QAccessibleInterface* found = child(i);
        if (found && found->rect().contains(x, y))
            return found;
    }
    // indexAt expects content coordinates, so the scroll position is added: a point 40 below the
    // top of a list with contentY 500 is looked up at 540.
    const QPointF inList = view->mapFromGlobal(QPointF(x, y));
    int row = -1;
    QMetaObject::invokeMethod(view, "indexAt", Q_RETURN_ARG(int, row),
                              Q_ARG(qreal, inList.x() + view->property("contentX").toReal()),
                              Q_ARG(qreal, inList.y() + view->property("contentY").toReal()));
    QAccessibleInterface* found = row >= 0 ? child(headed + row) : nullptr;
    // A row can cover more than its paragraph, so the point is checked against the child itself.
    return found && found->rect().contains(x, y) ? found : nullptr;
}

QString ReaderArticleAccessible::text(QAccessible::Text type) const
{
    if (type != QAccessible::Name || !m_view)
        return {};
    return hasTitle() ? m_view->controller()->titleOrEmpty() : FocusReaderView::tr("Article");
}

QRect ReaderArticleAccessible::rect() const
{
    return screenRect(m_stop);
}

QAccessible::Role ReaderArticleAccessible::role() const
{
    return QAccessible::Document;
}

QAccessible::State ReaderArticleAccessible::state() const
{
    QAccessible::State state;
    state.readOnly = true;
    state.multiLine = true;
    state.selectableText = true;
    // An invisible stop returns before the focus flags are set.
    if (!m_stop || !m_stop->isVisible() || !m_stop->window() || !m_stop->window()->isVisible()) {
        state.invisible = true;
        return state;
    }
    state.focusable = m_stop->activeFocusOnTab();
    state.focused = m_stop->hasActiveFocus();
    return state;
}

void* ReaderArticleAccessible::interface_cast(QAccessible::InterfaceType type)
{
    // Tools reach the text functions through this cast; without it the document would seem to have
    // no text.
    return type == QAccessible::TextInterface ? static_cast<QAccessibleTextInterface*>(this) : nullptr;
}

void ReaderArticleAccessible::index() const
{
    if (m_indexed)
        return;
    const qsizetype count = pieceCount();
    m_starts.clear();
    m_starts.reserve(count);
    m_text.clear();
    // Pieces "Ab" and "Cde" give the text "Ab\nCde" with starts 0 and 3. The last piece gets no
    // line feed.
    for (qsizetype i = 0; i < count; ++i) {
        m_starts.append(int(m_text.size()));
        m_text += piece(i).text;
        if (i + 1 < count)
            m_text += QLatin1Char('\n');
    }
    m_indexed = true;
}

qsizetype ReaderArticleAccessible::pieceAt(int offset) const
{
    index();
    // The piece is the last one starting at or before the offset. With starts 0 and 3, offset 2,
    // the line feed, belongs to piece 0 and offset 3 to piece 1. An offset past the end gives the
    // last piece. The result is also 0 when there are no pieces, so m_starts must not be read with
    // it unchecked.
    const auto after = std::upper_bound(m_starts.cbegin(), m_starts.cend(), offset);
    return std::max<qsizetype>(0, (after - m_starts.cbegin()) - 1);
}

int ReaderArticleAccessible::cursorPosition() const
{
    index();
    // value() gives 0 instead of failing if the caret is beyond the list.
    return m_view && !m_starts.isEmpty() ? m_starts.value(article()->caret()) : 0;
}

void ReaderArticleAccessible::setCursorPosition(int position)
{
    // The caret snaps to the start of the piece that holds the position. setCaret() emits nothing,
    // so no cursor event follows from here.
    if (m_view)
        article()->setCaret(pieceAt(position));
}

int ReaderArticleAccessible::characterCount() const
{
    index();
    return int(m_text.size());
}

QString ReaderArticleAccessible::text(int startOffset, int endOffset) const
{
    index();
    return m_text.mid(startOffset, endOffset - startOffset);
}

// A line of the article is one of its pieces with the line break after it, which also ends the
// piece's last word and sentence; the other boundaries are looked for inside the piece, so that a
// long text is never read whole for one sentence.
QString ReaderArticleAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                                              int* endOffset) const
{
    // This call also builds the index, which the direct uses of m_starts and m_text below rely on.
    const int length = characterCount();
    if (type == QAccessible::NoBoundary) {
        *startOffset = 0;
        *endOffset = length;
        return m_text;
    }
    // The end of the text is no character: it gives an empty string, with both offsets at the
    // length.
    if (offset < 0 || offset >= length) {
        *startOffset = *endOffset = length;
        return {};
    }
    const qsizetype at = pieceAt(offset);
    const int start = m_starts.at(at);
    const int end = at + 1 < m_starts.size() ? m_starts.at(at + 1) : length;
    // end includes the piece's line feed and textEnd leaves it out; for the last piece they are
    // equal.
    const int textEnd = at + 1 < m_starts.size() ? end - 1 : end;
    if (type == QAccessible::LineBoundary || type == QAccessible::ParagraphBoundary) {
        *startOffset = start;
        *endOffset = end;
    } else if (type == QAccessible::CharBoundary && offset >= textEnd) {
        *startOffset = offset;
        *endOffset = end;
    } else {
        const QString piece = m_text.mid(start, textEnd - start);
        // An offset on the line feed is moved back to the last character. In "Ab\nCde", the word
        // at offset 2 is searched from 1, found as 0 to 2, and then extended to 3 to take in the
        // line feed.
        const auto [from, to] = boundariesIn(piece, std::min(offset, textEnd - 1) - start, type);
        *startOffset = start + from;
        *endOffset = to >= piece.size() && type != QAccessible::CharBoundary ? end : start + to;
    }
    return m_text.mid(*startOffset, *endOffset - *startOffset);
}

QString ReaderArticleAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                                                  int* endOffset) const
{
    int start = 0;
    int end = 0;
    textAtOffset(offset, type, &start, &end);
    // Nothing comes before a unit that starts the text.
    if (start <= 0) {
        *startOffset = *endOffset = 0;
        return {};
    }
    // The character just before this unit lies in the previous one: for lines of "Ab\nCde", offset
    // 4 has start 3, and offset 2 gives "Ab\n".
    return textAtOffset(start - 1, type, startOffset, endOffset);
}

QString ReaderArticleAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType type, int* startOffset,
                                                 int* endOffset) const
{
    int start = 0;
    int end = 0;
    textAtOffset(offset, type, &start, &end);
    // A unit's end is the start of the next. After the last unit it equals the length, which gives
    // an empty string.
    return textAtOffset(end, type, startOffset, endOffset);
}
