#include "MediaStore.h"

#include "DevBackendServer.h"
#include "UserLibrary.h"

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
    Reply reply{200, {{"Content-Type", "audio/wav"}}, media->wav};
    return reply;
}
