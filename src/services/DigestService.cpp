/*
 * Picks items, writes a script from them, has it spoken by one request and stores the result as a
 * digest. The daily and tag variants only choose items, a name and a style, then hand over to
 * generateDigest, which builds the script, awaits the audio, assembles and saves the digest and
 * puts it at the front of the list. Each run takes a number from m_newestGeneration, and progress
 * from any run but the newest is dropped. Loading fills the same list from the folder, and
 * playback passes a digest's audio address to read-aloud.
 */
#include "services/DigestService.h"

#include <QFile>
#include <QHash>
#include <QLocale>
#include <QPointer>
#include <algorithm>
#include <utility>

#include "foundation/Files.h"
#include "foundation/JsonFile.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "foundation/Text.h"
#include "models/AppSettings.h"
#include "services/AutoTaggingService.h"
#include "services/DigestError.h"
#include "services/InstantTTSService.h"

namespace {

const QString tag = QStringLiteral("DigestService");
const QString jsonExtension = QStringLiteral(".json");
constexpr qsizetype tagDigestLimit = 10;
constexpr qsizetype topTagLimit = 5;
// Limits each item rather than the whole script, so a full reading still grows with the number of
// items.
constexpr qsizetype fullReadCharacters = 8000;
constexpr qint64 wordsPerMinute = 150;
constexpr qint64 dayMilliseconds = 86400 * 1000;

// "…s" unless there is exactly one.
QString counted(qsizetype count, const QString& noun)
{
    return QString::number(count) + u' ' + noun + (count == 1 ? QString() : QStringLiteral("s"));
}

QString titleOf(const ContentItem& item)
{
    return item.title.value_or(QStringLiteral("Untitled"));
}

// What a briefing or summary says of an item: its summary when it has one (even an empty one),
// else the first sentences of its text; nothing when it has neither.
std::optional<QString> bodyOf(const ContentItem& item, qsizetype sentences)
{
    if (item.aiSummary)
        return item.aiSummary;
    if (const std::optional<QString> text = item.text())
        return DigestService::firstSentences(*text, sentences);
    return std::nullopt;
}

// A file that cannot be opened and one that does not decode give the same empty result, which lets
// readDigests skip it and go on with the others.
std::optional<Digest> readDigest(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    Decoded<Digest> digest = WireCoding::decodeBody<Digest>(file.readAll());
    if (!digest)
        return std::nullopt;
    return *digest;
}

} // namespace

DigestService::DigestService(const QString& dataDirectory, SpeechRequest speech, const AppSettings& settings,
                             const AutoTaggingService& tagger, InstantTTSService& readAloud, QObject* parent)
    : QObject(parent)
    , m_dataDirectory(dataDirectory)
    , m_speech(std::move(speech))
    , m_settings(settings)
    , m_tagger(tagger)
    , m_readAloud(readAloud)
{
    // The folder has to exist before it is listed, or a first start would report a load failure.
    // Failing to create it is only logged, and construction goes on.
    ensureDirectory();
    loadDigests();
}

QString DigestService::digestsDirectory() const
{
    return m_dataDirectory + QStringLiteral("/digests");
}

void DigestService::ensureDirectory()
{
    QString error;
    if (!Files::makeFolder(digestsDirectory(), &error))
        Log::line(tag, QStringLiteral("Failed to create digests directory: ") + error);
}

// ---- generation ----

QCoro::Task<Digest> DigestService::generateDigest(QString name, QList<ContentItem> items, DigestStyle style)
{
    // Thrown before beginGeneration, so there is no running count to take back.
    if (items.isEmpty())
        throw DigestError::noContent();
    // The number is taken first because setProgress, already called inside beginGeneration,
    // compares against it.
    const quint64 generation = ++m_newestGeneration;
    beginGeneration(generation);

    QString script;
    switch (style) {
    case DigestStyle::Briefing:
        script = briefingScript(items);
        break;
    case DigestStyle::Summary:
        script = summaryScript(items);
        break;
    case DigestStyle::FullRead:
        script = fullReadScript(items);
        break;
    }
    setProgress(generation, 0.2);

    // The service can be destroyed while the coroutine is suspended, so after the await no member
    // may be touched until this pointer has been checked.
    QPointer<DigestService> self(this);
    QUrl audio;
    try {
        audio = co_await generateAudio(script);
    } catch (...) {
        // Balances beginGeneration; without it isGenerating would stay true after a failed
        // request. The caller still gets the original exception.
        if (self)
            endGeneration(generation, false);
        throw;
    }
    // The service went away while the speech was made (the process is ending): nothing to keep.
    if (!self)
        co_return Digest{};
    setProgress(generation, 0.9);

    Digest digest = assemble(name, items, style, script, audio);
    // Saving comes before listing because saveDigest fills in isSaved and filePath, and the list
    // takes a copy. A failed save does not stop the run: the digest is still listed and returned,
    // with isSaved false.
    saveDigest(digest);
    m_digests.prepend(digest);
    emit digestsChanged();
    endGeneration(generation, true);
    co_return digest;
}

QCoro::Task<Digest> DigestService::generateDailyDigest(QList<ContentItem> items)
{
    // One reading of the clock serves both the selection and the date in the name, so the two
    // cannot fall on different sides of midnight.
    const QDateTime now = Scheduler::shared().now();
    const QList<ContentItem> today = itemsOfDay(items, now);
    if (today.isEmpty())
        throw DigestError::noContent();
    const QString date = QLocale().toString(now.toLocalTime().date(), QStringLiteral("dddd, MMM d"));
    co_return co_await generateDigest(QStringLiteral("Daily Digest - ") + date, today, DigestStyle::Briefing);
}

QCoro::Task<Digest> DigestService::generateTagDigest(QString tagName, QList<ContentItem> items)
{
    QList<ContentItem> tagged;
    for (const ContentItem& item : items) {
        const QStringList tags = m_tagger.tags(item);
        const bool matches = std::any_of(tags.begin(), tags.end(), [&](const QString& candidate) {
            return candidate.toLower() == tagName.toLower();
        });
        if (matches)
            tagged.append(item);
        // Stops as soon as the limit is reached, so the tagger is not asked about the remaining
        // items.
        if (tagged.size() == tagDigestLimit)
            break;
    }
    if (tagged.isEmpty())
        throw DigestError::noContent();
    co_return co_await generateDigest(tagName + QStringLiteral(" Digest"), tagged, DigestStyle::Summary);
}

QCoro::Task<QUrl> DigestService::generateAudio(QString script)
{
    // Read now, on the main thread: a change of the settings while the request runs reaches
    // only later digests.
    const VoiceSettings voice = VoiceSettings::fromSettings(m_settings);
    const QString voiceId = m_settings.preferredVoiceId();
    co_return co_await m_speech(script, voiceId, voice);
}

Digest DigestService::assemble(const QString& name, const QList<ContentItem>& items, DigestStyle style,
                               const QString& script, const QUrl& audio) const
{
    Digest digest;
    digest.id = Text::newUuidText();
    digest.name = name;
    digest.style = style;
    digest.itemCount = items.size();
    for (const ContentItem& item : items) {
        // An item without a word count adds nothing to the total but is still counted in
        // itemCount.
        digest.totalWords += item.wordCount.value_or(0);
        digest.itemIds.append(item.id);
        // Untitled items are left out here, so itemTitles can be shorter than itemIds and the two
        // must not be matched by position.
        if (item.title)
            digest.itemTitles.append(*item.title);
    }
    digest.script = script;
    digest.audioURL = audio.toString(QUrl::FullyEncoded);
    digest.tags = topTags(items);
    digest.createdAt = Scheduler::shared().now();
    // Taken from the script that is spoken, not from totalWords, which counts the source items.
    digest.durationEstimate = durationEstimate(script);
    digest.isSaved = false;
    return digest;
}

void DigestService::beginGeneration(quint64 generation)
{
    ++m_generationsInFlight;
    emit isGeneratingChanged();
    setProgress(generation, 0);
}

void DigestService::endGeneration(quint64 generation, bool succeeded)
{
    // The full value is announced while the run still counts as generating; only then does the
    // count drop and the progress return to 0. With runs 1 and 2 overlapping, the end of run 1
    // leaves the count at 1, so isGenerating stays true, and its progress values are ignored.
    if (succeeded)
        setProgress(generation, 1.0);
    --m_generationsInFlight;
    emit isGeneratingChanged();
    setProgress(generation, 0);
}

void DigestService::setProgress(quint64 generation, double value)
{
    if (generation != m_newestGeneration)
        return;
    m_generationProgress = value;
    emit generationProgressChanged();
}

// ---- the rules ----

QList<ContentItem> DigestService::itemsOfDay(const QList<ContentItem>& items, const QDateTime& now)
{
    // The two tests complement each other. At 09:00 on Tuesday, an item from 10:00 on Monday is 23
    // hours old and passes by age, while one from 08:00 on Monday is 25 hours old and fails both.
    // The date test keeps items from early on a 25-hour day when clocks go back. Items whose
    // creation time is missing or unreadable are left out.
    const QDate today = now.toLocalTime().date();
    QList<ContentItem> selected;
    for (const ContentItem& item : items) {
        const std::optional<QDateTime> created =
            item.createdAt ? Text::parseInternetDateTime(*item.createdAt) : std::nullopt;
        // Later than now counts too: a clock a little behind the server's must not lose items.
        if (created && (created->toLocalTime().date() == today || created->msecsTo(now) < dayMilliseconds))
            selected.append(item);
    }
    return selected;
}

QStringList DigestService::topTags(const QList<ContentItem>& items) const
{
    // Holds the tags in the order they are first met, while the hash maps each tag to its index
    // here. Those indexes are valid only until the sort. Tags are compared exactly, so spellings
    // that differ in case count separately.
    QList<std::pair<QString, qsizetype>> counts;
    QHash<QString, qsizetype> position;
    for (const ContentItem& item : items) {
        for (const QString& itemTag : m_tagger.tags(item)) {
            const auto found = position.constFind(itemTag);
            if (found == position.constEnd()) {
                position.insert(itemTag, counts.size());
                counts.append({itemTag, 1});
            } else {
                ++counts[*found].second;
            }
        }
    }
    // A stable sort leaves equally frequent tags in first-met order: a, b, b, c becomes b, a, c,
    // the same on each call.
    std::stable_sort(counts.begin(), counts.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
    QStringList top;
    for (qsizetype i = 0; i < std::min(counts.size(), topTagLimit); ++i)
        top.append(counts.at(i).first);
    return top;
}

qint64 DigestService::durationEstimate(const QString& script)
{
    const qint64 words = script.split(u' ', Qt::SkipEmptyParts).size();
    // Multiplying before dividing keeps parts of a minute: 100 words give 6000 / 150 = 40 seconds,
    // where dividing first would give 0. The result is rounded down.
    return words * 60 / wordsPerMinute;
}

QString DigestService::firstSentences(const QString& text, qsizetype count)
{
    // A count below 1 is raised to 1, so a caller cannot ask for zero sentences. Without a prefix
    // to return, the whole text is used.
    const std::optional<QString> sentences = Text::prefixThroughMark(text, std::max<qsizetype>(count, 1), u".!?");
    return Text::trimmedWhitespace(sentences.value_or(text));
}

// ---- scripts ----

QString DigestService::briefingScript(const QList<ContentItem>& items)
{
    QString script = QStringLiteral("Here's your briefing with ") + counted(items.size(), QStringLiteral("item")) +
                     QStringLiteral(".\n\n");
    for (qsizetype i = 0; i < items.size(); ++i) {
        // arg() is applied to the literal before the title is joined on, so a "%1" inside a title
        // is left as it is.
        script += QStringLiteral("Item %1: ").arg(i + 1) + titleOf(items[i]) + QStringLiteral(".\n");
        if (const std::optional<QString> body = bodyOf(items[i], 2))
            script += *body + QStringLiteral("\n\n");
    }
    return script + QStringLiteral("That's your briefing. Stay informed!");
}

QString DigestService::summaryScript(const QList<ContentItem>& items)
{
    QString script = QStringLiteral("Today's digest covers ") + counted(items.size(), QStringLiteral("article")) +
                     QStringLiteral(".\n\n");
    for (qsizetype i = 0; i < items.size(); ++i) {
        script += QStringLiteral("Number %1: ").arg(i + 1) + titleOf(items[i]) + QStringLiteral(".\n\n");
        // Four sentences here against two in a briefing; the limit applies only to an item's text,
        // since a summary is used whole.
        if (const std::optional<QString> body = bodyOf(items[i], 4))
            script += *body + QStringLiteral("\n\n");
        script += QStringLiteral("---\n\n");
    }
    return script + QStringLiteral("That concludes today's digest.");
}

QString DigestService::fullReadScript(const QList<ContentItem>& items)
{
    QString script = QStringLiteral("Full reading of ") + counted(items.size(), QStringLiteral("item")) +
                     QStringLiteral(".\n\n");
    for (qsizetype i = 0; i < items.size(); ++i) {
        script += QStringLiteral("Article %1: ").arg(i + 1) + titleOf(items[i]) + QStringLiteral(".\n\n");
        // Reads the item's own text and never its summary. An item without text still gets its
        // heading and end line, which keeps the spoken numbering unbroken.
        if (const std::optional<QString> text = items[i].text())
            script += Text::prefix(*text, fullReadCharacters) + QStringLiteral("\n\n");
        script += QStringLiteral("End of article %1.\n\n---\n\n").arg(i + 1);
    }
    return script;
}

// ---- files ----

std::optional<QList<Digest>> DigestService::readDigests(const QString& folder, QString* error)
{
    const std::optional<QStringList> names = Files::listFiles(folder, error);
    // An empty result means the folder could not be listed, which is different from an empty list
    // for a folder without digests.
    if (!names)
        return std::nullopt;
    QList<Digest> digests;
    for (const QString& name : *names) {
        if (!Files::hasJsonExtension(name))
            continue;
        const QString path = folder + u'/' + name;
        std::optional<Digest> digest = readDigest(path);
        if (!digest)
            continue;
        // Set from where the file was found, so deleteDigest removes this very file even if its
        // name does not match the id.
        digest->filePath = path;
        digests.append(std::move(*digest));
    }
    std::stable_sort(digests.begin(), digests.end(),
                     [](const Digest& a, const Digest& b) { return a.createdAt > b.createdAt; });
    return digests;
}

void DigestService::loadDigests()
{
    QString error;
    std::optional<QList<Digest>> loaded = readDigests(digestsDirectory(), &error);
    if (!loaded) {
        Log::line(tag, QStringLiteral("Failed to load digests: ") + error);
        // The list stays as it was when the folder cannot be read.
        return;
    }
    // Replaces the list instead of merging, so a digest that exists only in memory does not
    // survive another load.
    m_digests = std::move(*loaded);
    emit digestsChanged();
}

bool DigestService::saveDigest(Digest& digest)
{
    QString error;
    const QString path = digestsDirectory() + u'/' + digest.id + jsonExtension;
    // The id becomes part of the path, so it is checked before anything is written. A refused id
    // emits neither saved nor saveFailed, because no write took place; it is reported only through
    // the log and the save error.
    if (!Files::isSafeFileName(digest.id))
        error = QStringLiteral("the id \"%1\" cannot name a file").arg(digest.id);
    else if (JsonFile::write(path, digest.toJson(), &error))
        emit saved(m_dataDirectory);
    else
        emit saveFailed(m_dataDirectory, error);
    digest.isSaved = error.isEmpty();
    if (!digest.isSaved) {
        Log::line(tag, QStringLiteral("Failed to save digest: ") + error);
        setSaveError(QStringLiteral("This digest could not be saved and will be gone after a restart: ") + error);
        return false;
    }
    digest.filePath = path;
    setSaveError(std::nullopt);
    return true;
}

void DigestService::setSaveError(const std::optional<QString>& error)
{
    // Announces real changes only, unlike setProgress, so a run of successful saves does not keep
    // notifying observers.
    if (m_saveError == error)
        return;
    m_saveError = error;
    emit saveErrorChanged();
}

void DigestService::deleteDigest(const Digest& digest)
{
    // The file it came from; a digest that never had one is looked for under its id, but only
    // when that id can name a file in the folder.
    std::optional<QString> path = digest.filePath;
    if (!path && Files::isSafeFileName(digest.id))
        path = digestsDirectory() + u'/' + digest.id + jsonExtension;
    if (path)
        QFile::remove(*path);
    m_digests.removeIf([&](const Digest& candidate) { return candidate.id == digest.id; });
    emit digestsChanged();
}

void DigestService::playDigest(const Digest& digest)
{
    if (!digest.audioURL)
        return;
    // Strict parsing fits the fully encoded form written by assemble and rejects a malformed
    // address instead of repairing it. An empty address is invalid and one without a scheme is
    // relative, so both end here with the current digest unchanged.
    const QUrl url(*digest.audioURL, QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        return;
    // Set before playback starts, so observers already know which digest the audio belongs to.
    m_currentDigest = digest;
    emit currentDigestChanged();
    m_readAloud.playAudio(url);
}
