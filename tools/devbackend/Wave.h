#pragma once

#include <QByteArray>
#include <optional>

// RIFF WAVE files of 16-bit PCM: the audio the backend serves and the recordings it receives.
namespace Wave {

struct Pcm {
    QByteArray samples;
    int sampleRate = 22050;
    int channels = 1;
    int bitsPerSample = 16;

    qint64 durationMs() const;
};

// A complete file, its sizes filled in.
QByteArray file(const Pcm& pcm);
// The PCM inside a WAV file; also one written to a pipe, whose data size was left unset.
std::optional<Pcm> read(const QByteArray& wav);

} // namespace Wave
