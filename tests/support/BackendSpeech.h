#pragma once

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QUrl>
#include <memory>
#include <optional>

#include "models/VoiceSettings.h"
#include "support/DevBackend.h"

// The local backend speaking in its letter tone: each speech is a tone whose pitch tells the
// first letter of its text (300 Hz for "a", 40 Hz more a letter), 400 ms a word.
std::unique_ptr<DevBackend> letterToneBackend();
// Its pitch for a text starting with `letter`.
double letterToneFrequency(QChar letter);

// The backend's speech request, made as the backend client makes it, for a user it signs in on
// `backend`. Each call throws when the request fails.
class BackendSpeech {
public:
    explicit BackendSpeech(DevBackend& backend);

    bool isSignedIn() const { return !m_token.isEmpty(); }
    QCoro::Task<QUrl> operator()(QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> settings);
    // Requests answered so far.
    int answered() const { return m_answered; }
    // The address of the speech of `text`, asked for and waited for at once.
    QUrl speechOf(const QString& text);

private:
    DevBackend& m_backend;
    QNetworkAccessManager m_network;
    QByteArray m_token;
    int m_answered = 0;
};
