/*
 * Shows the content store's items as list rows and carries out what the user does with them. A
 * row's title comes from the short texts in m_titles, its other values from the store at the
 * moment of asking, so the two are kept in step: setStore fills the titles and applyChange follows
 * each change the store reports. Selecting a row holds a copy of its item, which the preview, the
 * listening and the calm reader then work from. A delete does not touch the rows itself but has
 * the store remove the item.
 */
#include "views/SavedView.h"

#include "foundation/Log.h"
#include "foundation/Text.h"
#include "services/APIError.h"
#include "views/LibraryPreviewRow.h"
#include "views/RelativeTime.h"
#include "theme/Theme.h"
#include "views/library/ContentRow.h"

namespace {

const QString tag = QStringLiteral("SavedView");

} // namespace

SavedView::SavedView(QObject* parent) : QAbstractListModel(parent)
{
    connect(&m_timeRefresh, &TimeTextRefresh::due, this, &SavedView::refreshTimeTexts);
}

QString SavedView::typeSymbol(const std::optional<QString>& type)
{
    static const QHash<QString, QString> symbols{{"url", "link"}, {"text", "doc.text"}, {"listened", "waveform"},
                                                 {"email", "envelope"}, {"audio", "speaker.wave.2"}};
    // A missing type and one outside the table both get the plain document symbol.
    return type ? symbols.value(*type, QStringLiteral("doc")) : QStringLiteral("doc");
}

QColor SavedView::typeColor(const std::optional<QString>& type)
{
    const Theme& theme = Theme::shared();
    // An empty optional equals none of these names, so an item without a type falls through to the
    // secondary label colour.
    if (type == QLatin1String("url"))
        return theme.blue();
    if (type == QLatin1String("text"))
        return theme.purple();
    if (type == QLatin1String("listened"))
        return theme.green();
    if (type == QLatin1String("email"))
        return theme.orange();
    if (type == QLatin1String("audio"))
        return theme.pink();
    return theme.secondaryLabel();
}

bool SavedView::showsHeadphones(const std::optional<QString>& type)
{
    return type == QLatin1String("listened") || type == QLatin1String("email");
}

void SavedView::setStore(ContentStore* store)
{
    if (store == m_store)
        return;
    // The old store must fall silent first: a change it reported later would be applied to the
    // titles of the new one.
    if (m_store)
        disconnect(m_store, nullptr, this, nullptr);
    // The store and the titles are swapped inside one reset, since the row count comes from the
    // titles and the row values from both.
    beginResetModel();
    m_store = store;
    if (store)
        m_titles.reset(store->content(), &SavedView::titleOf);
    else
        m_titles.clear();
    endResetModel();
    if (store) {
        connect(store, &ContentStore::contentChanged, this, &SavedView::applyChange);
        connect(store, &ContentStore::loadingChanged, this, &SavedView::contentChanged);
        // QPointer is already null when destroyed is emitted, so after this the count reads 0 and
        // the page shows as empty.
        connect(store, &QObject::destroyed, this, [this] {
            beginResetModel();
            m_titles.clear();
            endResetModel();
            emit contentChanged();
        });
    }
    emit storeChanged();
    emit contentChanged();
}

void SavedView::setApi(APIService* api)
{
    if (api == m_api)
        return;
    m_api = api;
    emit apiChanged();
}

void SavedView::setRoot(MainView* root)
{
    if (root == m_root)
        return;
    m_root = root;
    emit rootChanged();
}

// The store tells each change after the fact; the rows follow it as a diff so the list keeps
// its place when a page is added at the end.
void SavedView::applyChange(const ListChange& change)
{
    const int first = int(change.first);
    // Qt counts the last row in: a change with first 20 and count 10 covers rows 20 to 29.
    const int last = int(change.first + change.count - 1);
    const QList<ContentItem> none;
    const QList<ContentItem>& content = m_store ? m_store->content() : none;
    switch (change.kind) {
    case ListChange::Kind::Appended:
    case ListChange::Kind::InsertedAtFront:
        // The store already holds the new items here, but rowCount counts the titles, so the view
        // still sees the old number of rows until apply runs between begin and end.
        beginInsertRows({}, first, last);
        m_titles.apply(change, content, &SavedView::titleOf);
        endInsertRows();
        break;
    case ListChange::Kind::Removed:
        beginRemoveRows({}, first, last);
        m_titles.apply(change, content, &SavedView::titleOf);
        endRemoveRows();
        break;
    case ListChange::Kind::Replaced:
        beginResetModel();
        m_titles.apply(change, content, &SavedView::titleOf);
        endResetModel();
        break;
    }
    refreshTimeTexts();
    emit contentChanged();
}

void SavedView::refreshTimeTexts()
{
    // An empty list has no first or last index to name. Giving the time role alone spares the view
    // reading the other values again.
    if (rowCount() > 0)
        emit dataChanged(index(0), index(rowCount() - 1), {TimeRole});
}

void SavedView::setOnScreen(bool onScreen)
{
    if (onScreen == isOnScreen())
        return;
    m_timeRefresh.setOnScreen(onScreen);
    emit onScreenChanged();
}

QString SavedView::countText() const
{
    return QString::number(m_store ? m_store->content().size() : 0) + QStringLiteral(" items");
}

SavedView::Content SavedView::shown() const
{
    const bool empty = !m_store || m_store->content().isEmpty();
    // Loading shows only while there is nothing to list; a reload with items present keeps the
    // list up.
    if (empty && m_store && m_store->isLoadingContent())
        return Content::Loading;
    return empty ? Content::Empty : Content::List;
}

bool SavedView::showsLoadingMore() const
{
    return m_store && m_store->isLoadingMoreContent();
}

QString SavedView::previewTitle() const
{
    return m_selectedItem ? m_selectedItem->title.value_or(QStringLiteral("Untitled")) : QString();
}

std::optional<ContentItem> SavedView::itemAt(int row) const
{
    if (!m_store || row < 0 || row >= m_store->content().size())
        return std::nullopt;
    return m_store->content().at(row);
}

void SavedView::select(int row)
{
    if (const std::optional<ContentItem> item = itemAt(row)) {
        // A copy of the item, not its row number, so the preview stays on the same item when rows
        // are added or removed around it.
        m_selectedItem = item;
        emit selectedItemChanged();
    }
}

void SavedView::closePreview()
{
    if (!m_selectedItem)
        return;
    m_selectedItem.reset();
    emit selectedItemChanged();
}

ContentPreviewSheet* SavedView::makePreviewSheet() const
{
    if (!m_selectedItem)
        return nullptr;
    // The sheet gets the clock reading the rows use, so both give the same age for the item.
    return ContentPreviewSheet::create(*m_selectedItem, m_store, m_timeRefresh.reading());
}

void SavedView::read(const ContentItem& item)
{
    if (m_root)
        m_root->readContent(item);
}

void SavedView::playSelected()
{
    // Copied first, because closePreview empties m_selectedItem.
    if (const std::optional<ContentItem> item = m_selectedItem) {
        closePreview();
        read(*item);
    }
}

void SavedView::readSelectedInCalmMode()
{
    if (const std::optional<ContentItem> item = m_selectedItem) {
        closePreview();
        m_calmMode.openInCalmMode(*item);
    }
}

void SavedView::listen(int row)
{
    if (const std::optional<ContentItem> item = itemAt(row))
        read(*item);
}

void SavedView::openInCalmMode(int row)
{
    if (const std::optional<ContentItem> item = itemAt(row))
        m_calmMode.openInCalmMode(*item);
}

void SavedView::deleteItem(int row)
{
    // The item is handed on rather than the row, which may belong to another item by the time the
    // backend answers. The returned task is dropped; the coroutine runs on without it.
    if (const std::optional<ContentItem> item = itemAt(row))
        deleteItem(*item);
}

// The item is taken by value so that it lives in the coroutine across the wait, whatever happens
// to the caller's copy.
QCoro::Task<> SavedView::deleteItem(ContentItem item)
{
    if (!m_api)
        co_return;
    // Holds on to the store the item came from: the page may be given another one during the
    // request, or this one may be destroyed. Nothing after the wait reads a member of the page.
    QPointer<ContentStore> store = m_store;
    try {
        co_await m_api->deleteContent(item.id);
    } catch (const APIError& error) {
        // When the backend refuses, the store is left as it was and the row stays.
        Log::line(tag, QStringLiteral("Delete failed: ") + error.debugDescription());
        co_return;
    }
    if (store)
        store->removeContent(item.id);
}

QString SavedView::titleOf(const ContentItem& item)
{
    return Text::preview(ContentRow::displayTitle(item));
}

int SavedView::rowCount(const QModelIndex& parent) const
{
    // Counts the titles, not the store's items, because the titles change only between the begin
    // and end calls the view is told of.
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant SavedView::data(const QModelIndex& index, int role) const
{
    const std::optional<ContentItem> item = index.isValid() ? itemAt(index.row()) : std::nullopt;
    // The store can be ahead of the titles for a moment: with 30 items and 20 titles, row 25 has
    // an item but no title yet and gives nothing.
    if (!item || index.row() >= m_titles.size())
        return {};
    switch (role) {
    case TitleRole:
        return m_titles.at(index.row());
    case TypeSymbolRole:
        return typeSymbol(item->type);
    case TypeColorRole:
        return typeColor(item->type);
    case WordCountRole:
        return LibraryPreviewRow::wordCountText(item->wordCount);
    case TimeRole:
        // Measured against the kept reading, not the current time, so rows drawn at different
        // moments while scrolling agree.
        return relativeTimeString(item->createdAt, m_timeRefresh.reading());
    case ShowsHeadphonesRole:
        return showsHeadphones(item->type);
    default:
        return {};
    }
}

QHash<int, QByteArray> SavedView::roleNames() const
{
    return {{TitleRole, "title"},         {TypeSymbolRole, "typeSymbol"}, {TypeColorRole, "typeColor"},
            {WordCountRole, "wordCountText"}, {TimeRole, "timeText"},   {ShowsHeadphonesRole, "showsHeadphones"}};
}
