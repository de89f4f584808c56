#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

#include "Reply.h"
#include "Request.h"
#include "SpeechSynthesizer.h"

class DevBackendServer;

// The audio the backend serves itself at GET /media/<id>.wav (no token needed: the address is
// the permission, as a signed address would be). Speech is made when it is first fetched. One
// "Range" of bytes is answered with 206 (416 when it starts past the end), so players can seek.
class MediaStore {
public:
    MediaStore(DevBackendServer& server, const SpeechSynthesizer& synthesizer);

    // Adds speech of `lines`, spoken one after the other; returns its id.
    QString addSpeech(QList<SpeechSynthesizer::Line> lines, double speed = 1.0);
    // The address of `id` on this backend, as the client reached it ("http://<host>/media/<id>.wav").
    static QString url(const Request& request, const QString& id);

private:
    struct Media {
        QList<SpeechSynthesizer::Line> lines;
        double speed = 1.0;
        QByteArray wav;
    };

    Reply serve(const Request& request);

    const SpeechSynthesizer& m_synthesizer;
    QHash<QString, Media> m_media;
};
