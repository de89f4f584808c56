#pragma once

#include <QAudioFormat>
#include <QByteArray>
#include <QString>

// Writes captured audio into a file as it arrives. The samples handed to append() are in
// inputFormat(); a writer is used from one thread at a time.
class AudioFileWriter {
public:
    virtual ~AudioFileWriter() = default;

    virtual QAudioFormat inputFormat() const = 0;
    // Creates the file and writes its header. On failure nothing is left on disk.
    virtual bool start() = 0;
    // Appends whole frames of samples; false when they could not be written.
    virtual bool append(const char* data, qsizetype bytes) = 0;
    // Completes the file so that players can read it; the writer takes no more samples.
    virtual bool finish() = 0;
    // Why the disk refused the file partway, in the system's own words; empty while it is on
    // disk. From then on the writer goes on in memory, the file is gone, and append() takes
    // samples as before.
    virtual QString heldInMemoryBecause() const = 0;
    // After finish(), for a file held in memory: the whole file, handed over once.
    virtual QByteArray takeHeldFile() = 0;
    // Why the last step failed, in the system's own words ("No space left on device"): for the
    // log, and for the user when the file cannot be made.
    virtual QString errorString() const = 0;
};
