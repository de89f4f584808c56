/*
 * Signs a test user in to the local backend and requests speech from it with the token received.
 * The constructor does the sign-in, which both ways of asking rely on: the coroutine posts through
 * its own network manager and throws on failure, while `speechOf` goes through the backend's
 * helper and returns the address directly.
 */
#include "support/BackendSpeech.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <qcoro/qcoronetworkreply.h>
#include <stdexcept>

namespace {

QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace

std::unique_ptr<DevBackend> letterToneBackend()
{
    // The variable is set only while the backend is constructed, so that one made later does not
    // pick it up.
    qputenv("KELVORA_DEVBACKEND_SPEECH", "letter-tone");
    auto backend = std::make_unique<DevBackend>();
    qunsetenv("KELVORA_DEVBACKEND_SPEECH");
    return backend;
}

// "C" and "c" both give 300 + 40 * 2 = 380 Hz.
double letterToneFrequency(QChar letter)
{
    return 300.0 + 40.0 * (letter.toLower().unicode() - u'a');
}

BackendSpeech::BackendSpeech(DevBackend& backend) : m_backend(backend)
{
    m_network.setProxy(QNetworkProxy::NoProxy);
    const DevBackend::Headers key{{"apikey", "k"}};
    backend.send("POST", "/auth/v1/otp", compact({{"email", "ada@example.org"}}), key);
    // Has to follow the otp request, whose code it sends back.
    const auto session = backend.send(
        "POST", "/auth/v1/verify",
        compact({{"email", "ada@example.org"}, {"token", backend.lastSignInCode()}, {"type", "email"}}), key);
    m_token = session.json()["access_token"].toString().toLatin1();
}

QCoro::Task<QUrl> BackendSpeech::operator()(QString text, std::optional<QString> voiceId,
                                            std::optional<VoiceSettings> settings)
{
    QNetworkRequest request(QUrl(m_backend.baseUrl().toString() + "/api/tts/instant"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("Authorization", "Bearer " + m_token);
    QJsonObject body{{"text", text}};
    if (voiceId)
        body.insert("voiceId", *voiceId);
    if (settings)
        body.insert("voiceSettings", settings->toJson());
    QNetworkReply* reply = m_network.post(request, compact(body));
    co_await reply;
    reply->deleteLater();
    // Counted before the error check, so failed requests count too.
    ++m_answered;
    const QString url = QJsonDocument::fromJson(reply->readAll()).object().value("audioUrl").toString();
    if (reply->error() != QNetworkReply::NoError || url.isEmpty())
        throw std::runtime_error("speech request failed: " + reply->errorString().toStdString());
    co_return QUrl(url);
}

// Leaves `answered()` unchanged and gives an empty address when the reply has none.
QUrl BackendSpeech::speechOf(const QString& text)
{
    const auto reply = m_backend.send("POST", "/api/tts/instant", compact({{"text", text}}),
                                      {{"Authorization", "Bearer " + m_token}, {"Content-Type", "application/json"}});
    return QUrl(reply.json()["audioUrl"].toString());
}
