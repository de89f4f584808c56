#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <optional>

#include "Wave.h"

// The speech the backend serves: spoken by espeak-ng where it is installed (the program named by
// KELVORA_DEVBACKEND_ESPEAK, else "espeak-ng" on the PATH), otherwise a quiet 440 Hz tone as long
// as the words would take to say.
//
// With KELVORA_DEVBACKEND_SPEECH=letter-tone it is always a tone, whose pitch tells the text's
// first letter (see letterFrequency), so that a recording shows which texts played in what order.
class SpeechSynthesizer {
public:
    struct Line {
        QString text;
        // An espeak-ng voice, e.g. "en-us" or "en-us+f3".
        QString voice = QStringLiteral("en-us");
    };

    SpeechSynthesizer();

    bool speaks() const { return !m_espeak.isEmpty(); }
    // One WAV file of the lines in turn; `speed` 1 is the normal rate.
    QByteArray wav(const QList<Line>& lines, double speed) const;
    // How long `text` takes to say at about 150 words a minute times `speed`; at least half a second.
    static qint64 estimatedMs(const QString& text, double speed);
    // The letter tone's pitch: 300 Hz for "a", 40 Hz more for each later letter up to 1300 Hz for
    // "z" (either case); 440 Hz when the text has no Latin letter before its first other letter.
    static double letterFrequency(const QString& text);

private:
    std::optional<Wave::Pcm> spoken(const Line& line, double speed) const;
    static Wave::Pcm tone(qint64 durationMs, int sampleRate, double frequency);

    QString m_espeak;
    bool m_letterTone = false;
};
