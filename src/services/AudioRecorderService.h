#pragma once

#include <QAudioDevice>
#include <QAudioFormat>
#include <QByteArray>
#include <QList>
#include <QObject>
#include <QStringList>
#include <QThread>
#include <QUrl>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "foundation/Scheduler.h"
#include "services/AudioDevice.h"

class AppSettings;
class AudioCaptureSession;
class AudioFileWriter;
class MicrophonePermission;

// Records the microphone into a file for one dictation at a time and publishes the audio level
// while it records. Bluetooth headsets record a 16 kHz WAV file, every other input AAC in an M4A
// file.
//
// What is said is the user's alone: recordings are made in a folder of the data folder that
// only the user may enter, each file readable by the user only from the moment it exists. The
// data folder rather than the runtime folder: that one lives in memory, often with little
// room, and is emptied at logout, where a recording cut short by a crash or a power cut must
// still be there at the next start.
//
// The sound server's streams live on the main thread, where Qt's PulseAudio engine lives: that
// engine tears its connection down on its own thread when the server goes away, and a stream
// used from another thread at that moment aborts the process inside libpulse. Samples are
// written on the recorder's own capture thread, in the order they arrive; the published
// properties change on the main thread only.
class AudioRecorderService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isRecording READ isRecording NOTIFY isRecordingChanged)
    Q_PROPERTY(bool hasPermission READ hasPermission WRITE setHasPermission NOTIFY hasPermissionChanged)
    Q_PROPERTY(float audioLevel READ audioLevel NOTIFY audioLevelChanged)

public:
    // Thrown by startRecording; localizedDescription() gives the text shown to the user.
    enum class RecordingError { PermissionNotRequested, NoPermission, NoDeviceAvailable, CannotConfigureSession };
    Q_ENUM(RecordingError)
    static QString localizedDescription(RecordingError error);
    // Thrown by startRecording when the recording's file cannot be made. `reason` is the
    // system's own words for why ("No space left on device", "Read-only file system"): what
    // the user is shown, as no text of ours would say it better.
    struct WriterError {
        QString reason;
        // As log lines print an error: its kind and values.
        QString debugDescription() const;
    };

    // A recording the disk refused partway, kept whole in memory: the file it would have been,
    // and the system's reason ("No space left on device").
    struct HeldRecording {
        QByteArray audio;
        QString reason;
    };

    // An input as the sound server lists it. A format that is not valid carries no stream
    // description and is passed over.
    struct CaptureDevice {
        QString uniqueId;
        QString localizedName;
        QList<QAudioFormat> formats;
        QAudioDevice device; // what capture opens; empty in tables built by hand
        QString bus;
        QString formFactor;
    };

    // The inputs to choose from, in order: discoverDevices() unless a test stands in.
    using DeviceDiscovery = std::function<QList<CaptureDevice>()>;

    static AudioRecorderService& shared();

    AudioRecorderService(AppSettings& settings, MicrophonePermission& permission,
                         DeviceDiscovery discover = &AudioRecorderService::discoverDevices, QObject* parent = nullptr);
    ~AudioRecorderService() override;

    bool isRecording() const { return m_isRecording; }
    bool hasPermission() const { return m_hasPermission; }
    void setHasPermission(bool value);
    float audioLevel() const { return m_audioLevel; }
    // The rate chosen for the last recording's device, in Hz.
    double detectedSampleRate() const { return m_detectedSampleRate; }

    void checkPermission();
    // Asks for microphone access; the answer is published and handed to `completion` on a
    // later turn of the main thread.
    void requestPermission(std::function<void(bool granted)> completion);

    QList<AudioDevice> availableMicrophones() const;

    // Starts recording from the device the microphone setting chooses and returns the file's
    // address. Throws RecordingError or WriterError; nothing of the attempt is left behind.
    QUrl startRecording();
    // Ends the recording and returns its file, complete unless finishing it took longer than
    // a second; nothing when no recording was started. After a recordingFailed() the file
    // holds the audio recorded until then.
    std::optional<QUrl> stopRecording();
    // The recording the last stopRecording() ended, when the disk refused it and memory holds
    // it: its address then names no file. Handed over once.
    std::optional<HeldRecording> takeHeldRecording() { return std::exchange(m_heldRecording, std::nullopt); }

    // The folder the recordings are made in: "Recording" in the data folder.
    static QString recordingDirectory();
    // The recordings that dictations cut short by the program's end (a crash, a kill, a power
    // cut) left in the folder, other than the one being recorded. One that was being transcribed
    // is kept in the dictation folder under a second name already, and only this name goes.
    // Those that still hold audio are made readable where they can be (a WAV file's sizes) and
    // returned; the others, such as an M4A file whose index was never written, are removed.
    QStringList recoverLeftoverRecordings();

    // The rules behind device choice and file format, over a list of inputs.
    static QList<CaptureDevice> discoverDevices();
    static QList<CaptureDevice> discoveryOrder(QList<CaptureDevice> inputs, const QString& defaultId);
    static QList<AudioDevice> availableMicrophones(const QList<CaptureDevice>& devices);
    static std::optional<CaptureDevice> selectInputDevice(const QList<CaptureDevice>& devices, const QString& setting);
    static bool isBluetoothDevice(const QString& name);
    // The machine's own microphone: named so, or said by the sound server to be internal.
    static bool isBuiltInDevice(const QString& name, const QString& formFactor);
    static double detectSampleRate(const CaptureDevice& device);
    static int outputSampleRate(double detectedRate);
    static std::optional<float> calculateAudioLevel(const char* data, qsizetype bytes, const QAudioFormat& format);

signals:
    void isRecordingChanged();
    void hasPermissionChanged();
    void audioLevelChanged(); // at every level set, an unchanged one too
    // The recording ended on its own (its device or the sound server went away);
    // stopRecording() still hands over the file.
    void recordingFailed(AudioRecorderService::RecordingError error);
    // The recording can no longer be written, neither to its file nor into memory; `reason` in
    // the system's own words. What it holds is of no use.
    void writingFailed(const QString& reason);

private:
    // Everything the capture thread owns while a recording runs; touched only by tasks on
    // that thread.
    struct Capture {
        std::unique_ptr<AudioFileWriter> writer;
        QAudioFormat format;
        bool isWriterStarted = false;
        int sampleCount = 0;
        // The frames of the level block being filled, and the blocks filled so far.
        QByteArray levelBlock;
        int levelBlockCount = 0;
        quint64 generation = 0;
        bool heldInMemory = false;
        bool writingFailed = false;
        // What a writer finished early (its device gone) left in memory, for the stop.
        std::optional<HeldRecording> held;
    };

    // Checks that `device` can be captured in `format`: fails with CannotConfigureSession when
    // it cannot, NoDeviceAvailable when the sound server no longer has it.
    void addInput(const CaptureDevice& device, const QAudioFormat& format);
    // Creates the recording's folder and file; fails with WriterError.
    void createRecordingFile(AudioFileWriter& writer);
    bool startCapture(const CaptureDevice& device, std::unique_ptr<AudioFileWriter> writer);
    // Hands samples of the recording `generation` from the main thread to the capture thread.
    void deliver(quint64 generation, const char* data, qsizetype bytes);
    void processSampleBuffer(const char* data, qsizetype bytes);
    // Measures the capture in fixed blocks and publishes every third block's level.
    void publishLevels(const char* data, qsizetype bytes);
    void endSession();
    // The sound server quietly moves a stream whose device goes away to another device, so
    // the main thread checks the recording's device is still listed while it records.
    void watchDevice(const QByteArray& deviceId);
    void stopWatchingDevice();
    void loseDevice(quint64 generation);
    void handleDeviceLost(quint64 generation);
    // Ends the recording on the capture thread and hands over what memory holds of it.
    std::optional<HeldRecording> finishCapture();
    void finishWriter();
    // Follows the writer after each append: into memory when the disk refuses it, or unable to
    // write at all.
    void checkWriter(bool appended);
    void deviceLost(quint64 generation);
    // Runs `task` on the capture thread and waits for it up to `waitMs` (-1: as long as it
    // takes). False when it did not finish in time; it still runs to its end.
    bool runOnCaptureThread(std::function<void()> task, int waitMs);
    void setIsRecording(bool value);
    void setAudioLevel(float value);

    AppSettings& m_settings;
    MicrophonePermission& m_permission;
    DeviceDiscovery m_discover;

    bool m_isRecording = false;
    bool m_hasPermission = false;
    float m_audioLevel = 0;
    double m_detectedSampleRate = 44100;
    std::optional<QUrl> m_currentRecordingURL;
    std::optional<HeldRecording> m_heldRecording;
    // Tells the levels and failures of the current recording from late ones of an earlier one.
    quint64 m_generation = 0;
    Scheduler::TimerId m_deviceWatch = 0;

    // The running stream, on the main thread.
    std::unique_ptr<AudioCaptureSession> m_session;
    QThread m_captureThread;
    QObject* m_captureContext;
    Capture m_capture;
};
