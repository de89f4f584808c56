/*
 * Backs a form that turns a title and a set of ticked ids into a new episode. The store supplies
 * the rows on offer, and edits raise formChanged, which refreshes the button state and the hint.
 * createTapped validates, sets the creating flag and starts submit, a coroutine that works on its
 * own copies because the sheet can be gone when the answer comes. Success goes to the page,
 * failure back to the form.
 */
#include "views/podcasts/CreateEpisodeSheet.h"

#include "foundation/Log.h"
#include "foundation/Text.h"
#include "services/APIError.h"
#include "services/APIService.h"
#include "services/ContentStore.h"
#include "views/podcasts/EpisodeRow.h"
#include "views/podcasts/EpisodesView.h"

namespace {

const QString tag = QStringLiteral("CreateEpisode");

QString titleOf(const ContentItem& item)
{
    // Only a missing title becomes Untitled; one that is present but empty stays empty.
    return item.title.value_or(QStringLiteral("Untitled"));
}

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

CreateEpisodeSheet::CreateEpisodeSheet(EpisodesView* page, ContentStore* store, APIService* api, QObject* parent)
    : QObject(parent), m_page(page), m_store(store), m_api(api)
{
    if (m_store) {
        connect(m_store, &ContentStore::contentChanged, this, &CreateEpisodeSheet::contentChanged);
        // showsSpinner depends on the loading state and is announced by contentChanged, so loading
        // changes are forwarded too.
        connect(m_store, &ContentStore::loadingChanged, this, &CreateEpisodeSheet::contentChanged);
    }
    connect(this, &CreateEpisodeSheet::titleChanged, this, &CreateEpisodeSheet::formChanged);
    connect(this, &CreateEpisodeSheet::selectionChanged, this, &CreateEpisodeSheet::formChanged);
    connect(this, &CreateEpisodeSheet::isCreatingChanged, this, &CreateEpisodeSheet::formChanged);
}

void CreateEpisodeSheet::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    emit titleChanged();
}

QList<ContentItem> CreateEpisodeSheet::availableContent() const
{
    QList<ContentItem> offered;
    if (!m_store)
        return offered;
    for (const ContentItem& item : m_store->content()) {
        if (item.type != QStringLiteral("episode") && item.type != QStringLiteral("podcast"))
            offered.append(item);
    }
    return offered;
}

QVariantList CreateEpisodeSheet::availableRows() const
{
    QVariantList rows;
    for (const ContentItem& item : availableContent()) {
        rows.append(QVariantMap{{QStringLiteral("id"), item.id},
                                {QStringLiteral("title"), Text::preview(titleOf(item))},
                                {QStringLiteral("wordsText"), EpisodeRow::wordsText(item.wordCount).value_or(QString())}});
    }
    return rows;
}

bool CreateEpisodeSheet::showsSpinner() const
{
    // Tests what can be offered, not what is stored: a store holding only episodes still shows the
    // spinner while it loads.
    return m_store && m_store->isLoadingContent() && availableContent().isEmpty();
}

bool CreateEpisodeSheet::canCreate() const
{
    return !m_title.isEmpty() && !m_selectedIds.isEmpty() && !m_isCreating;
}

QString CreateEpisodeSheet::countText() const
{
    return QString::number(m_selectedIds.size()) + QStringLiteral(" items selected");
}

QString CreateEpisodeSheet::hint() const
{
    return hint(m_title.isEmpty(), m_selectedIds.isEmpty());
}

QString CreateEpisodeSheet::hint(bool titleEmpty, bool selectionEmpty)
{
    if (titleEmpty && selectionEmpty)
        return QStringLiteral("Enter a title and select content");
    if (titleEmpty)
        return QStringLiteral("Enter a title above");
    if (selectionEmpty)
        return QStringLiteral("Select at least one item");
    return {};
}

void CreateEpisodeSheet::appear() const
{
    Log::line(tag, QStringLiteral("Sheet appeared - using %1 cached items").arg(availableContent().size()));
}

void CreateEpisodeSheet::toggleSelection(const QString& id)
{
    if (!m_store)
        return;
    // An id the store does not hold falls through without a change or a signal.
    for (const ContentItem& item : m_store->content()) {
        if (item.id == id)
            return toggleSelection(item);
    }
}

void CreateEpisodeSheet::toggleSelection(const ContentItem& item)
{
    Log::line(tag, QStringLiteral("Toggled item: %1 - %2").arg(item.id, titleOf(item)));
    // remove returns true only if the id was ticked, so one call both tests and unticks: with one
    // item ticked, toggling it leaves 0 selected, and toggling it again leaves 1.
    if (m_selectedIds.remove(item.id)) {
        Log::line(tag, QStringLiteral("Removed, now %1 selected").arg(m_selectedIds.size()));
    } else {
        m_selectedIds.insert(item.id);
        Log::line(tag, QStringLiteral("Added, now %1 selected").arg(m_selectedIds.size()));
    }
    emit selectionChanged();
}

void CreateEpisodeSheet::createTapped()
{
    Log::line(tag, QStringLiteral("Create tapped - title: '%1', selected: %2").arg(m_title).arg(m_selectedIds.size()));
    if (m_title.isEmpty() || m_selectedIds.isEmpty()) {
        Log::line(tag, QStringLiteral("Validation failed - title empty: %1, no selection: %2")
                           .arg(boolText(m_title.isEmpty()), boolText(m_selectedIds.isEmpty())));
        return;
    }
    // Set before submit, so canCreate is already false when the request starts. The task is not
    // awaited; its outcome shows through the page or the error message.
    setCreating(true);
    submit();
}

QCoro::Task<> CreateEpisodeSheet::submit()
{
    Log::line(tag, QStringLiteral("Calling API..."));
    // The sheet may be destroyed during the wait, so after co_await only these locals are used,
    // and self is tested before a member is touched.
    QPointer<CreateEpisodeSheet> self(this);
    QPointer<EpisodesView> page = m_page;
    QPointer<APIService> api = m_api;
    const QString title = m_title;
    // A QSet keeps no order, so the ids are not sent in the order they were ticked.
    const QStringList sourceIds = m_selectedIds.values();
    try {
        // A missing service takes the same path as a failed request, so the form gets a message
        // and can be used again.
        if (!api)
            throw APIError::invalidResponse();
        const EpisodeItem episode = co_await api->createEpisode(title, sourceIds);
        Log::line(tag, QStringLiteral("Created episode: ") + episode.id);
        if (page)
            page->handleCreated(episode);
    } catch (const APIError& error) {
        Log::line(tag, QStringLiteral("Create error: ") + error.debugDescription());
        if (!self)
            co_return;
        self->m_errorMessage = error.text();
        emit self->errorMessageChanged();
        // Only failure clears the flag, which allows another try; after success canCreate stays
        // false.
        self->setCreating(false);
    }
}

void CreateEpisodeSheet::setCreating(bool creating)
{
    if (m_isCreating == creating)
        return;
    m_isCreating = creating;
    emit isCreatingChanged();
}
