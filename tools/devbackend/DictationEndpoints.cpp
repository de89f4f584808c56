/*
 * Stands in for speech recognition and keeps each user's dictation history. A transcript is
 * composed from the recording's measured length and the request's other parts, never from what was
 * said. transcribe() and sync() both put rows at the front of library.dictations, which list()
 * pages through and removeAll() empties. The clientId connects the two writers: a dictation that
 * transcribe() stored under one is skipped when sync() later sends the same one.
 */
#include "DictationEndpoints.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QStringList>
#include <QtEndian>

#include "Accounts.h"
#include "ApiInput.h"
#include "Multipart.h"
#include "UserLibrary.h"
#include "Wave.h"

namespace {

// From the "mvhd" box: its time scale and duration.
std::optional<qint64> mp4DurationMs(const QByteArray& audio)
{
    // Finds the four letters anywhere in the data instead of walking the box tree. The offsets
    // below therefore count from the letters, not from the size field in front of them.
    const qsizetype box = audio.indexOf("mvhd");
    // The furthest read is the wide form's 8-byte duration at offset 28, which ends at 36. The
    // same bound is asked of the narrow form, so no read below can leave the buffer.
    if (box < 0 || box + 36 > audio.size())
        return std::nullopt;
    const char* data = audio.constData() + box;
    // The byte after the letters is the box version. Version 1 stores its two timestamps in 8
    // bytes each instead of 4, which moves the time scale from 4 + 4 + 2 * 4 = 16 to 4 + 4 + 2 * 8
    // = 24.
    const bool wide = data[4] == 1;
    const quint32 timescale = qFromBigEndian<quint32>(data + (wide ? 24 : 16));
    const quint64 duration = wide ? qFromBigEndian<quint64>(data + 28) : qFromBigEndian<quint32>(data + 20);
    // Guards the division below.
    if (timescale == 0)
        return std::nullopt;
    // Multiplying first keeps the milliseconds: 1500 units at 600 per second give 2500, while
    // dividing first would give 2000.
    return qint64(duration * 1000 / timescale);
}

// A missing part is fine and yields an empty list. Nothing is returned only for a part that is not
// a JSON array or that holds something other than texts, which transcribe() answers with a 400.
std::optional<QStringList> vocabularyFrom(const Multipart::Part* part)
{
    if (!part)
        return QStringList();
    const QJsonDocument document = QJsonDocument::fromJson(part->data);
    if (!document.isArray())
        return std::nullopt;
    QStringList words;
    for (const QJsonValue& word : document.array()) {
        if (!word.isString())
            return std::nullopt;
        words.append(word.toString());
    }
    return words;
}

// A history item as the sync request sends it, checked.
std::optional<QJsonObject> syncItem(const QJsonValue& value)
{
    // A value that is not an object becomes an empty one here and fails on the first key below.
    const QJsonObject item = value.toObject();
    for (const char* key : {"clientId", "rawTranscript", "polishedText", "createdAt"}) {
        if (!item.value(key).isString())
            return std::nullopt;
    }
    // The duration may be left out, but a null is neither undefined nor a number and is refused.
    const QJsonValue duration = item.value("durationMs");
    if (!duration.isUndefined() && !duration.isDouble())
        return std::nullopt;
    // The whole object is returned, so further fields the client sent are stored with it.
    return item;
}

} // namespace

// The handlers capture `this`, so this object must live as long as the routes can be called.
DictationEndpoints::DictationEndpoints(Accounts& accounts)
{
    accounts.add("POST", "/api/dictation", [this](const Request& r, UserLibrary& l) { return transcribe(r, l); });
    accounts.add("GET", "/api/dictations", [this](const Request& r, UserLibrary& l) { return list(r, l); });
    accounts.add("POST", "/api/dictations", [this](const Request& r, UserLibrary& l) { return sync(r, l); });
    accounts.add("DELETE", "/api/dictations", [this](const Request&, UserLibrary& l) { return removeAll(l); });
}

// WAV is tried first; whatever Wave::read() does not accept is searched for an MP4 header. Without
// either there is no length, and transcribe() leaves it out of its answer.
std::optional<qint64> DictationEndpoints::durationMs(const QByteArray& audio)
{
    if (const std::optional<Wave::Pcm> pcm = Wave::read(audio))
        return pcm->durationMs();
    return mp4DurationMs(audio);
}

Reply DictationEndpoints::transcribe(const Request& request, UserLibrary& library) const
{
    const auto parts = Multipart::parse(request.header("content-type"), request.body);
    const Multipart::Part* audio = parts ? Multipart::find(*parts, "audio") : nullptr;
    // Also catches a body that could not be parsed, which makes it valid to dereference `parts`
    // from here on.
    if (!audio || audio->data.isEmpty())
        return ApiInput::badRequest("A multipart body with the recording in \"audio\" is required");
    const std::optional<QStringList> vocabulary = vocabularyFrom(Multipart::find(*parts, "vocabulary"));
    if (!vocabulary)
        return ApiInput::badRequest("\"vocabulary\" is a JSON array of texts");
    const Multipart::Part* prompt = Multipart::find(*parts, "transformPrompt");
    const Multipart::Part* clientId = Multipart::find(*parts, "clientId");

    const std::optional<qint64> duration = durationMs(audio->data);
    // Dividing as a double keeps the fraction: 3240 ms reads "3.2 seconds".
    QString raw = duration ? QStringLiteral("This is a dictation of %1 seconds.").arg(double(*duration) / 1000, 0, 'f', 1)
                           : QStringLiteral("This is a dictation.");
    if (!vocabulary->isEmpty())
        raw += " It mentions " + vocabulary->join(", ") + ".";
    const QString polished = prompt ? raw + " (Rewritten as asked: " + QString::fromUtf8(prompt->data) + ")" : raw;

    QJsonObject result{{"rawTranscript", raw}, {"polishedText", polished}};
    if (duration)
        result.insert("durationMs", *duration);
    // Only an explicit false stores the dictation. A profile without the key gives an undefined
    // value, which does not equal false, so nothing is kept.
    if (library.profile.value("privacyMode") == QJsonValue(false)) {
        // A copy, so the id, user and creation time go into the history but not into the reply.
        QJsonObject row = result;
        row.insert("id", Records::newId());
        row.insert("userId", library.userId);
        row.insert("createdAt", Records::now());
        if (clientId)
            row.insert("clientId", QString::fromUtf8(clientId->data));
        library.dictations.prepend(row);
    }
    return Reply::json(200, result);
}

Reply DictationEndpoints::list(const Request& request, const UserLibrary& library) const
{
    const std::optional<ApiInput::Page> page = ApiInput::page(request, 50);
    if (!page)
        return ApiInput::badPage();
    QJsonArray rows;
    for (const QJsonObject& row : Records::page(library.dictations, page->offset, page->limit))
        rows.append(row);
    // "count" is the size of the whole history, not of the page, so a client can tell whether more
    // rows follow.
    return Reply::json(200, QJsonObject{
                                {"dictations", rows},
                                {"count", library.dictations.size()},
                                {"offset", page->offset},
                                {"limit", page->limit},
                            });
}

Reply DictationEndpoints::sync(const Request& request, UserLibrary& library) const
{
    const std::optional<QJsonObject> body = ApiInput::object(request);
    if (!body || !body->value("dictations").isArray())
        return ApiInput::badRequest("\"dictations\" is required");
    // All items are checked before the first is stored, so one bad item fails the request and
    // leaves the history as it was.
    QList<QJsonObject> items;
    for (const QJsonValue& value : body->value("dictations").toArray()) {
        const std::optional<QJsonObject> item = syncItem(value);
        if (!item)
            return ApiInput::badRequest("Each dictation needs clientId, rawTranscript, polishedText and createdAt");
        items.append(*item);
    }
    int synced = 0;
    int skipped = 0;
    for (QJsonObject item : items) {
        const QString clientId = item.value("clientId").toString();
        // Looks at the live history, including rows added earlier in this loop. Two new items
        // sharing one clientId give synced 1, skipped 1.
        const bool known = std::any_of(library.dictations.begin(), library.dictations.end(),
                                       [&](const QJsonObject& row) { return row.value("clientId") == clientId; });
        if (known) {
            ++skipped;
            continue;
        }
        // Replaces any "id" or "userId" that came with the item.
        item.insert("id", Records::newId());
        item.insert("userId", library.userId);
        library.dictations.prepend(item);
        ++synced;
    }
    return Reply::json(200, QJsonObject{{"synced", synced},
                                        {"skipped", skipped},
                                        {"message", QStringLiteral("Synced %1, skipped %2").arg(synced).arg(skipped)}});
}

Reply DictationEndpoints::removeAll(UserLibrary& library) const
{
    // Taken before clear(), which would leave nothing to count.
    const qsizetype deleted = library.dictations.size();
    library.dictations.clear();
    return Reply::json(200, QJsonObject{{"deleted", deleted}, {"message", QStringLiteral("Deleted %1").arg(deleted)}});
}
