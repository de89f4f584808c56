/*
 * Joins the digest service, read-aloud and the content store into what the Digests page shows.
 * Signals from the services rebuild the rows when the list changes and refresh the playing marks
 * when playback does, while a repeating timer keeps the ages current as long as the page is
 * active. Menu choices start a generation through create, which turns a failure into the page's
 * error message, or raise the create sheet's flag. Row actions come back here through the
 * callbacks given to each row.
 */
#include "views/digests/DigestView.h"

#include <QPointer>
#include <QUrl>
#include <utility>

#include "app/Configuration.h"
#include "services/APIError.h"
#include "services/ContentStore.h"
#include "services/DigestService.h"
#include "services/InstantTTSService.h"

namespace {

QVariantMap menuEntry(const char* kind, const QString& text = {}, const char* icon = "", const QString& tag = {})
{
    return {{QStringLiteral("kind"), QLatin1String(kind)},
            {QStringLiteral("text"), text},
            {QStringLiteral("icon"), QLatin1String(icon)},
            {QStringLiteral("tag"), tag}};
}

} // namespace

DigestView::DigestView(QObject* parent)
    : DigestView(DigestService::shared(), InstantTTSService::shared(), ContentStore::shared(), Scheduler::shared(),
                 parent)
{
}

DigestView::DigestView(DigestService& digests, InstantTTSService& tts, ContentStore& store, Scheduler& scheduler,
                       QObject* parent)
    : QObject(parent), m_digests(digests), m_tts(tts), m_store(store), m_scheduler(scheduler)
{
    // The rows are rebuilt before the state is announced, so a page switching to the list already
    // finds the new rows. The state itself depends on whether the list is empty.
    connect(&m_digests, &DigestService::digestsChanged, this, [this] {
        rebuildRows();
        emit contentStateChanged();
    });
    connect(&m_digests, &DigestService::isGeneratingChanged, this, &DigestView::contentStateChanged);
    connect(&m_digests, &DigestService::generationProgressChanged, this, &DigestView::generationProgressChanged);
    // A row's button depends on the current digest, on whether read-aloud speaks or is paused, and
    // on the audio it reads, so a change in one of these four refreshes the rows.
    connect(&m_digests, &DigestService::currentDigestChanged, this, &DigestView::refreshPlaying);
    connect(&m_tts, &InstantTTSService::isSpeakingChanged, this, &DigestView::refreshPlaying);
    connect(&m_tts, &InstantTTSService::isPausedChanged, this, &DigestView::refreshPlaying);
    connect(&m_tts, &InstantTTSService::currentAudioUrlChanged, this, &DigestView::refreshPlaying);
    connect(&m_store, &ContentStore::contentChanged, this, &DigestView::availableTagsChanged);
    rebuildRows();
}

DigestView::~DigestView()
{
    m_scheduler.cancel(m_ageTimer);
}

void DigestView::setShowCreateSheet(bool show)
{
    if (std::exchange(m_showCreateSheet, show) != show)
        emit showCreateSheetChanged();
}

QStringList DigestView::availableTags() const
{
    return m_store.allTags().mid(0, maxTopicItems);
}

QVariantList DigestView::menuItems() const
{
    QVariantList items{menuEntry("daily", QStringLiteral("Daily Briefing"), "sun.max"), menuEntry("separator")};
    for (const QString& tag : availableTags())
        items.append(menuEntry("topic", tag + QStringLiteral(" Digest"), "tag", tag));
    items.append(menuEntry("separator"));
    items.append(menuEntry("custom", QStringLiteral("Custom Digest..."), "slider.horizontal.3"));
    return items;
}

DigestView::ContentState DigestView::contentState() const
{
    // Checked first, so a running generation shows its progress even when digests are already
    // stored.
    if (m_digests.isGenerating())
        return ContentState::Generating;
    return m_digests.digests().isEmpty() ? ContentState::Empty : ContentState::List;
}

double DigestView::generationProgress() const
{
    return m_digests.generationProgress();
}

QString DigestView::percentageText(double progress)
{
    // The cast cuts towards zero: 0.999 gives "99%", and "100%" appears only once the progress
    // reaches 1.
    return QString::number(qint64(progress * 100)) + u'%';
}

QList<QObject*> DigestView::rowObjects() const
{
    return {m_rows.begin(), m_rows.end()};
}

void DigestView::setActive(bool active)
{
    // The timer id doubles as the active flag, with 0 for inactive. Without this check a second
    // activation would overwrite the id, and the first timer could no longer be cancelled.
    if (active == isActive())
        return;
    if (active) {
        // The ages stood still while the page was inactive, so they are brought up to date at once
        // rather than at the timer's next tick.
        refreshAges();
        m_ageTimer = m_scheduler.repeat(ageIntervalMs, this, [this] { refreshAges(); });
    } else {
        m_scheduler.cancel(std::exchange(m_ageTimer, 0));
    }
    emit isActiveChanged();
}

QString DigestView::bannerNotice()
{
    return QStringLiteral("Under construction");
}

QString DigestView::supportEmail()
{
    return Configuration::supportEmail();
}

// The current digest alone is not enough: read-aloud may since have stopped, or be reading
// something else, and then the digest's button must start it rather than pause that reading.
bool DigestView::isPlaying(const Digest& digest) const
{
    const std::optional<Digest>& current = m_digests.currentDigest();
    if (!current || current->id != digest.id || !m_tts.isSpeaking() || !digest.audioURL)
        return false;
    return m_tts.currentAudioUrl() == QUrl(*digest.audioURL, QUrl::StrictMode);
}

void DigestView::togglePlayback(const Digest& digest)
{
    if (isPlaying(digest))
        m_tts.togglePause();
    else
        m_digests.playDigest(digest);
}

void DigestView::deleteDigest(const Digest& digest)
{
    m_digests.deleteDigest(digest);
}

QCoro::Task<> DigestView::createDailyBriefing()
{
    // The callback captures the service and a copy of the items, not the view, so the generation
    // works on the library as it was at the start and does not need the page to stay alive.
    DigestService& digests = m_digests;
    return create([&digests, items = m_store.content()] { return digests.generateDailyDigest(items); });
}

QCoro::Task<> DigestView::createTopicDigest(QString tag)
{
    DigestService& digests = m_digests;
    return create([&digests, tag, items = m_store.content()] { return digests.generateTagDigest(tag, items); });
}

QCoro::Task<> DigestView::create(std::function<QCoro::Task<Digest>()> generation)
{
    // The page may be destroyed while the generation is awaited, so after that point it is reached
    // only through this pointer. The callback is taken by value and lives in the coroutine's
    // frame, which keeps its captured items alive until the await ends. No exception leaves the
    // coroutine, as callers may drop the task.
    QPointer<DigestView> self(this);
    setErrorMessage(std::nullopt);
    try {
        co_await generation();
    } catch (...) {
        if (self)
            self->setErrorMessage(APIError::describe(std::current_exception()));
    }
}

void DigestView::chooseMenuItem(int index)
{
    // The menu is built anew and the index counted in it, separators included: with two topics, 0
    // is the daily briefing, 2 and 3 the topics and 5 the custom digest. A separator's index does
    // nothing.
    const QVariantList items = menuItems();
    if (index < 0 || index >= items.size())
        return;
    const QVariantMap item = items.at(index).toMap();
    const QString kind = item.value(QStringLiteral("kind")).toString();
    if (kind == QLatin1String("daily"))
        createDailyBriefing();
    else if (kind == QLatin1String("topic"))
        createTopicDigest(item.value(QStringLiteral("tag")).toString());
    else if (kind == QLatin1String("custom"))
        setShowCreateSheet(true);
}

CreateDigestSheet* DigestView::makeCreateSheet()
{
    // Made without a parent, because the QML engine's garbage collector leaves objects that have
    // one alone, even under JavaScript ownership.
    auto* sheet = new CreateDigestSheet(m_store.content(), m_digests, m_store, m_scheduler);
    QQmlEngine::setObjectOwnership(sheet, QQmlEngine::JavaScriptOwnership);
    return sheet;
}

void DigestView::refreshAges()
{
    const QDateTime now = m_scheduler.now();
    for (DigestRow* row : std::as_const(m_rows))
        row->setNow(now);
}

void DigestView::setErrorMessage(const std::optional<QString>& message)
{
    if (std::exchange(m_errorMessage, message) != message)
        emit errorMessageChanged();
}

// Rows are made afresh for a changed list; each row's actions carry its own digest, so a row
// shown a moment longer than its digest still acts on that digest alone.
void DigestView::rebuildRows()
{
    const QList<DigestRow*> old = std::exchange(m_rows, {});
    const QDateTime now = m_scheduler.now();
    for (const Digest& digest : m_digests.digests()) {
        auto* row = new DigestRow(
            digest, [this, digest] { togglePlayback(digest); }, [this, digest] { deleteDigest(digest); }, this);
        row->setNow(now);
        // Paused is set before playing, here and in refreshPlaying, so that when the change to
        // playing is signalled the button's name already tells "Pause" from "Resume".
        row->setIsPaused(m_tts.isPaused());
        row->setIsPlaying(isPlaying(digest));
        m_rows.append(row);
    }
    emit rowsChanged();
    // Old rows go only after rowsChanged has let the page take up the new list. Deletion is
    // deferred because a rebuild may be running inside a row's own remove call, which must return
    // to a live object.
    for (DigestRow* row : old)
        row->deleteLater();
}

void DigestView::refreshPlaying()
{
    for (DigestRow* row : std::as_const(m_rows)) {
        row->setIsPaused(m_tts.isPaused());
        row->setIsPlaying(isPlaying(row->digest()));
    }
}
