#pragma once

#include <QByteArray>
#include <QtEndian>
#include <gtest/gtest.h>

// The length in milliseconds of a WAV file written with WaveHeader (the data size and byte
// rate of its 44-byte header); -1 when the header says no bytes per second.
inline qint64 wavDurationMs(const QByteArray& wav)
{
    EXPECT_TRUE(wav.startsWith("RIFF"));
    if (wav.size() < 44)
        return -1;
    const quint32 byteRate = qFromLittleEndian<quint32>(wav.constData() + 28);
    const quint32 dataSize = qFromLittleEndian<quint32>(wav.constData() + 40);
    return byteRate ? qint64(dataSize) * 1000 / byteRate : -1;
}
