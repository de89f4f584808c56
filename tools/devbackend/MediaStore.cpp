#include "MediaStore.h"

#include <QRegularExpression>

#include "DevBackendServer.h"
#include "UserLibrary.h"

namespace {

// The part of `body` a "Range" header asks for: 206 with that part, 416 when it starts beyond
// the end, and the whole body when the header is absent, malformed or asks for several parts
// (a server may ignore a range it does not serve). Players seek in streamed audio this way.
Reply ranged(const QString& range, const QByteArray& body, const QByteArray& type)
{
    Reply reply{200, {{"Content-Type", type}, {"Accept-Ranges", "bytes"}}, body};
    static const QRegularExpression single(QStringLiteral("^bytes=(\\d{0,18})-(\\d{0,18})$"));
    const auto match = single.match(range.trimmed());
    const QString firstText = match.captured(1);
    const QString lastText = match.captured(2);
    if (!match.hasMatch() || (firstText.isEmpty() && lastText.isEmpty()))
        return reply;
    const qint64 size = body.size();
    qint64 first = 0;
    qint64 last = size - 1;
    if (firstText.isEmpty()) { // "-N": the last N bytes
        first = size - std::min(lastText.toLongLong(), size);
        if (lastText.toLongLong() == 0)
            first = size;
    } else {
        first = firstText.toLongLong();
        if (!lastText.isEmpty()) {
            if (lastText.toLongLong() < first)
                return reply;
            last = std::min(lastText.toLongLong(), last);
        }
    }
    if (first >= size) {
        reply.status = 416;
        reply.setHeader("Content-Range", "bytes */" + QByteArray::number(size));
        reply.body.clear();
        return reply;
    }
    reply.status = 206;
    reply.setHeader("Content-Range", "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/'
                                         + QByteArray::number(size));
    reply.body = body.mid(first, last - first + 1);
    return reply;
}

} // namespace

MediaStore::MediaStore(DevBackendServer& server, const SpeechSynthesizer& synthesizer) : m_synthesizer(synthesizer)
{
    server.router().add("GET", "/media/:file", [this](const Request& r) { return serve(r); });
    server.onReset([this] { m_media.clear(); });
}

QString MediaStore::addSpeech(QList<SpeechSynthesizer::Line> lines, double speed)
{
    const QString id = Records::newId();
    m_media.insert(id, {std::move(lines), speed, {}});
    return id;
}

QString MediaStore::url(const Request& request, const QString& id)
{
    return QStringLiteral("http://%1/media/%2.wav").arg(request.header("host"), id);
}

Reply MediaStore::serve(const Request& request)
{
    QString id = request.pathParams.value("file");
    if (!id.endsWith(QLatin1String(".wav")))
        return Reply::error(404, "Not found");
    id.chop(4);
    const auto media = m_media.find(id);
    if (media == m_media.end())
        return Reply::error(404, "Not found");
    if (media->wav.isEmpty())
        media->wav = m_synthesizer.wav(media->lines, media->speed);
    return ranged(request.header("range"), media->wav, "audio/wav");
}
