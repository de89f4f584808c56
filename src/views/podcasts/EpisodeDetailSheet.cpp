/*
 * Presents one episode: its sources and podcasts come from the response loadDetail fetches, and
 * are empty until it arrives. Whether a podcast is being generated is known to the page, so the
 * sheet asks it and passes its signal on. Deleting goes to the service first, then to the page,
 * and dismisses the sheet last. The two coroutines carry guarded pointers, because sheet, page or
 * service can go away while they wait.
 */
#include "views/podcasts/EpisodeDetailSheet.h"

#include "foundation/Log.h"
#include "foundation/Text.h"
#include "services/APIError.h"
#include "services/APIService.h"
#include "services/AudioPlayerService.h"
#include "views/library/ContentRow.h"
#include "views/podcasts/EpisodeRow.h"
#include "views/podcasts/EpisodesView.h"
#include "views/podcasts/PodcastRow.h"

namespace {
const QString tag = QStringLiteral("EpisodeDetail");
} // namespace

EpisodeDetailSheet::EpisodeDetailSheet(EpisodeItem episode, EpisodesView* page, APIService* api,
                                       AudioPlayerService* player, QObject* parent)
    : QObject(parent), m_episode(std::move(episode)), m_page(page), m_api(api), m_player(player)
{
    if (m_page)
        connect(m_page, &EpisodesView::generatingChanged, this, &EpisodeDetailSheet::isGeneratingChanged);
}

QString EpisodeDetailSheet::title() const
{
    return EpisodeRow::title(m_episode);
}

QString EpisodeDetailSheet::sourcesHeading() const
{
    // Shows 0 both before the detail arrives and after a failed load.
    return QStringLiteral("Sources (%1)").arg(m_detail ? m_detail->sources.size() : 0);
}

QVariantList EpisodeDetailSheet::sources() const
{
    QVariantList rows;
    if (!m_detail)
        return rows;
    rows.reserve(m_detail->sources.size());
    for (const ContentItem& source : m_detail->sources) {
        rows.append(QVariantMap{{QStringLiteral("id"), source.id},
                                {QStringLiteral("title"), Text::preview(ContentRow::displayTitle(source))},
                                {QStringLiteral("wordsText"), EpisodeRow::wordsText(source.wordCount).value_or(QString())}});
    }
    return rows;
}

QString EpisodeDetailSheet::podcastsHeading() const
{
    return QStringLiteral("Generated Podcasts (%1)").arg(m_detail ? m_detail->podcasts.size() : 0);
}

QVariantList EpisodeDetailSheet::podcasts() const
{
    QVariantList rows;
    if (m_detail) {
        for (const PodcastItem& podcast : m_detail->podcasts)
            rows.append(PodcastRow::toVariant(podcast));
    }
    return rows;
}

bool EpisodeDetailSheet::isGenerating() const
{
    // Without a page this is false, which is why generate tests the page separately.
    return m_page && m_page->isGenerating(m_episode.id);
}

void EpisodeDetailSheet::setShowingDeleteConfirm(bool showing)
{
    if (m_showingDeleteConfirm == showing)
        return;
    m_showingDeleteConfirm = showing;
    emit showingDeleteConfirmChanged();
}

void EpisodeDetailSheet::setSelectedDuration(const QString& duration)
{
    if (m_selectedDuration == duration)
        return;
    m_selectedDuration = duration;
    emit selectedDurationChanged();
}

void EpisodeDetailSheet::setSelectedStyle(const QString& style)
{
    if (m_selectedStyle == style)
        return;
    m_selectedStyle = style;
    emit selectedStyleChanged();
}

QStringList EpisodeDetailSheet::durations()
{
    return {QStringLiteral("short"), QStringLiteral("medium"), QStringLiteral("long")};
}

QStringList EpisodeDetailSheet::styles()
{
    return {QStringLiteral("conversational"), QStringLiteral("educational"), QStringLiteral("debate")};
}

QString EpisodeDetailSheet::capitalized(const QString& value)
{
    // Changes the first letter only: "short" becomes "S" plus "hort", and an empty value comes
    // back as it is.
    return value.isEmpty() ? value : value.left(1).toUpper() + value.mid(1);
}

QCoro::Task<> EpisodeDetailSheet::loadDetail()
{
    QPointer<EpisodeDetailSheet> self(this);
    QPointer<APIService> api = m_api;
    std::optional<EpisodeDetailResponse> detail;
    try {
        if (!api)
            throw APIError::invalidResponse();
        detail = co_await api->fetchEpisodeDetail(m_episode.id);
    } catch (const APIError& error) {
        Log::line(tag, QStringLiteral("Load failed: ") + error.debugDescription());
    }
    if (!self)
        co_return;
    // Reached after a failure as well: detail is then empty, so an earlier answer is dropped,
    // loading ends and the lists show nothing.
    m_detail = std::move(detail);
    m_isLoading = false;
    emit detailChanged();
}

void EpisodeDetailSheet::generate()
{
    // Refuses a second start while the page reports this episode as generating.
    if (m_page && !isGenerating())
        m_page->startPodcastGeneration(m_episode);
}

QCoro::Task<> EpisodeDetailSheet::deleteEpisode()
{
    QPointer<EpisodeDetailSheet> self(this);
    QPointer<EpisodesView> page = m_page;
    QPointer<APIService> api = m_api;
    // Copied because the page needs the episode after the wait, when the sheet and its own copy
    // may be gone.
    const EpisodeItem episode = m_episode;
    try {
        if (!api)
            throw APIError::invalidResponse();
        co_await api->deleteEpisode(episode.id);
    } catch (const APIError& error) {
        Log::line(tag, QStringLiteral("Delete failed: ") + error.debugDescription());
        // A failed delete stops here: the page is not told and the sheet is not dismissed.
        co_return;
    }
    if (page)
        page->handleDeleted(episode);
    // Tested apart from the page, since either can be gone without the other.
    if (self)
        emit self->dismiss();
}

void EpisodeDetailSheet::playPodcastAt(int index)
{
    // QList::at requires a valid index, so a negative or too large one, or a missing detail, plays
    // nothing.
    if (!m_detail || index < 0 || index >= m_detail->podcasts.size())
        return;
    EpisodesView::playPodcast(m_player, m_detail->podcasts.at(index));
}
