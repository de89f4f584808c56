#pragma once

#include <QByteArray>

// The header of a RIFF WAVE file of linear PCM, every field little-endian: the recorder's files
// and the audio of the local backend are written with it.
namespace WaveHeader {

constexpr qsizetype size = 44;

struct Format {
    int sampleRate = 0;
    int channels = 1;
    int bitsPerSample = 16;
};

// The header of a file whose data chunk holds `dataBytes` bytes of samples.
QByteArray pcm(const Format& format, quint32 dataBytes);

} // namespace WaveHeader
