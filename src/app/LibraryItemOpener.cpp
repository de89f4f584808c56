/*
 * Opens a library item in the reader by its id. An item already in the store is shown at once;
 * otherwise the reader shows a loading state while the backend's list is searched page by page.
 * The load id from that state ties the later result or error to this request.
 */
#include "app/LibraryItemOpener.h"

#include <QPointer>
#include <QSet>

#include "foundation/Log.h"
#include "reader/FocusReaderController.h"
#include "services/APIError.h"
#include "services/APIService.h"
#include "services/ContentStore.h"
#include "views/CalmModeOpener.h"

namespace {
const QString tag = QStringLiteral("App");
const QString loadingMessage = QStringLiteral("Preparing your reading...");
const QString notFound = QStringLiteral("Couldn't find this item in your library");
const QString noText = QStringLiteral("This item has no text to read");
} // namespace

LibraryItemOpener::LibraryItemOpener(APIService& api, const ContentStore& store, FocusReaderController& reader,
                                     QObject* parent)
    : QObject(parent), m_api(api), m_store(store), m_reader(reader)
{
}

// The id is taken by value because the coroutine outlives the caller's expression: a reference
// could dangle once the lookup suspends.
QCoro::Task<> LibraryItemOpener::open(QString contentId)
{
    if (const std::optional<ContentItem> item = loadedItem(contentId)) {
        show(*item);
        co_return;
    }
    QPointer<LibraryItemOpener> self(this);
    const FocusReaderController::LoadId load = m_reader.showLoading(std::nullopt, loadingMessage);
    std::optional<ContentItem> item;
    std::optional<QString> failure;
    try {
        item = co_await findOnBackend(contentId);
    } catch (const APIError& error) {
        // Kept for after the lookup, where a set failure means the backend refused and an empty
        // one means the walk ended without a match.
        failure = error.text();
    }
    if (!self)
        co_return;
    if (!item) {
        Log::line(tag, QStringLiteral("Could not open library item ") + contentId + QStringLiteral(": ") +
                           failure.value_or(QStringLiteral("not found")));
        m_reader.showError(failure.value_or(notFound), load);
        co_return;
    }
    // The reader opens afresh on the item, as from the library, unless the user has closed it
    // or opened another text meanwhile.
    if (m_reader.abandonLoad(load))
        show(*item);
}

std::optional<ContentItem> LibraryItemOpener::loadedItem(const QString& contentId) const
{
    for (const ContentItem& item : m_store.content()) {
        if (item.id == contentId)
            return item;
    }
    return std::nullopt;
}

// The backend looks items up by page only: its pages are walked until the item or the end. A
// page that brings no item not seen before is the end too, whatever its size.
QCoro::Task<std::optional<ContentItem>> LibraryItemOpener::findOnBackend(QString contentId)
{
    // Ids met on earlier pages, so that a backend repeating the same full page cannot keep the
    // walk going forever.
    QSet<QString> seen;
    for (qint64 offset = 0;; offset += lookupPageSize) {
        const QList<ContentItem> page = co_await m_api.fetchContentList(std::nullopt, lookupPageSize, offset);
        const qsizetype seenBefore = seen.size();
        for (const ContentItem& item : page) {
            if (item.id == contentId)
                co_return item;
            seen.insert(item.id);
        }
        // A short page is the last one: with pages of 50 and 120 items, the offsets run 0, 50, 100
        // and the third page's 20 end the walk. An empty page ends it as well.
        if (page.size() < lookupPageSize || seen.size() == seenBefore)
            co_return std::nullopt;
    }
}

void LibraryItemOpener::show(const ContentItem& item)
{
    const CalmModeOpener opener([this](const QString& title, const QString& content,
                                       const std::optional<QString>& sourceUrl, const QString& contentId) {
        m_reader.show(title, content, sourceUrl, contentId);
    });
    // The opener reports false when it has nothing to show, and the reader then gets a message
    // instead of text.
    if (!opener.openInCalmMode(item))
        showError(noText);
}

void LibraryItemOpener::showError(const QString& message)
{
    // An error needs a load id to belong to, so a loading state is begun just to obtain one.
    m_reader.showError(message, m_reader.showLoading(std::nullopt, loadingMessage));
}
