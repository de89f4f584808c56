/*
 * Records the chosen microphone into a WAV or M4A file, publishes a sound level meanwhile and
 * sorts out files left by earlier runs. startRecording() picks the device, prepares a writer and
 * hands it to the capture thread; the capture session's buffers are queued to that thread, where
 * they are written and measured. After construction m_capture is touched only there, while the
 * session, the published state and m_generation belong to the service's own thread. Each recording
 * has a generation number, by which late buffers, levels and device reports are recognised and
 * dropped. Stopping ends the session first and completes the file after the buffers already
 * queued.
 */
#include "services/AudioRecorderService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMediaDevices>
#include <QSemaphore>
#include <QUuid>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

#include "foundation/Files.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "foundation/Scheduler.h"
#include "models/AppSettings.h"
#include "platform/MicrophonePermission.h"
#include "platform/linux/AudioCaptureSession.h"
#include "platform/linux/M4aFileWriter.h"
#include "platform/linux/PulseSourceProperties.h"
#include "platform/linux/WavFileWriter.h"

namespace {

const QString kTag = QStringLiteral("AudioRecorder");
constexpr int kBluetoothSampleRate = 16000;
constexpr int kAacBitRate = 64000;
constexpr int kStopWaitMs = 1000;
constexpr int kDeviceCheckMs = 250;
// Counts samples, not frames: of a stereo block of 1024 frames only the first 512 frames are
// measured.
constexpr int kLevelSamples = 1024;
// The level is measured on blocks of 1024 frames and every third one is published (about 15 a
// second at 48 kHz), whatever size of buffer the sound server hands over.
constexpr int kLevelBlockFrames = 1024;
// The rate follows the input: at 16 kHz it is 16000 / 1024 / 3, about 5 levels a second.
constexpr int kLevelEveryBlocks = 3;
// Append failures are logged for the first buffers only.
constexpr int kLoggedAppendFailures = 4;

void log(const QString& message)
{
    Log::line(kTag, message);
}

// The comparison is case-sensitive and the words are in lower case, so callers pass a lower-cased
// text.
bool containsAny(const QString& text, std::initializer_list<const char*> words)
{
    return std::any_of(words.begin(), words.end(), [&](const char* word) { return text.contains(QLatin1String(word)); });
}

// A rate as a floating-point number is written with its fraction, e.g. "16000.0".
QString rateText(double rate)
{
    QString text = QString::number(rate, 'f', QLocale::FloatingPointShortest);
    if (!text.contains(QLatin1Char('.')))
        text += QStringLiteral(".0");
    return text;
}

// A list of texts as the log has always shown it: ["a", "b"].
QString listText(const QStringList& entries)
{
    QStringList quoted;
    for (QString entry : entries) {
        // Backslashes are doubled before quotes are escaped; the other way round, the backslash
        // put before a quote would be doubled too.
        entry.replace(QLatin1Char('\\'), QLatin1String("\\\\")).replace(QLatin1Char('"'), QLatin1String("\\\""));
        quoted.append(QLatin1Char('"') + entry + QLatin1Char('"'));
    }
    return QLatin1Char('[') + quoted.join(QLatin1String(", ")) + QLatin1Char(']');
}

bool isExternalName(const QString& lowerName)
{
    // Decided by exclusion: a name with none of these words counts as external, so an unfamiliar
    // microphone is picked by the automatic setting.
    return !containsAny(lowerName, {"macbook", "built-in", "teams", "zoom", "virtual"});
}

const QString kWavExtension = QStringLiteral(".wav");
const QString kM4aExtension = QStringLiteral(".m4a");

bool hasOtherNames(const QString& path)
{
    struct stat status {};
    // A hard link raises the file's link count above 1. A file that cannot be examined counts as
    // having no other name.
    return ::stat(QFile::encodeName(path).constData(), &status) == 0 && status.st_nlink > 1;
}

QString newRecordingPath(bool bluetooth)
{
    // The random part keeps recordings apart. The prefix and the extensions are what
    // recoverLeftoverRecordings() searches for, so they must change together.
    const QString name = QStringLiteral("dictation_") + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper()
                         + (bluetooth ? kWavExtension : kM4aExtension);
    return QDir(AudioRecorderService::recordingDirectory()).filePath(name);
}

} // namespace

QString AudioRecorderService::localizedDescription(RecordingError error)
{
    switch (error) {
    case RecordingError::PermissionNotRequested:
        return QStringLiteral("Microphone permission needed");
    case RecordingError::NoPermission:
        return QStringLiteral("Microphone permission not granted");
    case RecordingError::NoDeviceAvailable:
        return QStringLiteral("No microphone available");
    case RecordingError::CannotConfigureSession:
        return QStringLiteral("Cannot configure audio capture");
    }
    return {};
}

QString AudioRecorderService::WriterError::debugDescription() const
{
    return QStringLiteral("WriterError(reason: \"%1\")").arg(reason);
}

AudioRecorderService::AudioRecorderService(AppSettings& settings, MicrophonePermission& permission,
                                           DeviceDiscovery discover, QObject* parent)
    : QObject(parent), m_settings(settings), m_permission(permission), m_discover(std::move(discover)),
      m_captureContext(new QObject)
{
    // The context object has no parent, because Qt does not move an object with a parent to
    // another thread. Calls queued to it run on the capture thread, which is not started yet.
    m_captureThread.setObjectName(QStringLiteral("com.kelvora.audio.capture"));
    m_captureContext->moveToThread(&m_captureThread);
    checkPermission();
}

AudioRecorderService::~AudioRecorderService()
{
    // The session goes first, so that the file is completed after the last buffer. The wait for
    // finishCapture() has no limit, as the task uses this object, and the context is deleted only
    // once its thread has ended and can run nothing on it.
    endSession();
    if (m_captureThread.isRunning()) {
        runOnCaptureThread([this] { finishCapture(); }, -1);
        m_captureThread.quit();
        m_captureThread.wait();
    }
    delete m_captureContext;
}

void AudioRecorderService::setHasPermission(bool value)
{
    if (m_hasPermission == value)
        return;
    m_hasPermission = value;
    emit hasPermissionChanged();
}

void AudioRecorderService::setIsRecording(bool value)
{
    if (m_isRecording == value)
        return;
    m_isRecording = value;
    emit isRecordingChanged();
}

// Every level set is published, an unchanged one too: a waveform is drawn from each measurement.
void AudioRecorderService::setAudioLevel(float value)
{
    m_audioLevel = value;
    emit audioLevelChanged();
}

void AudioRecorderService::checkPermission()
{
    setHasPermission(m_permission.authorizationStatus() == MicrophonePermission::Status::Authorized);
}

void AudioRecorderService::requestPermission(std::function<void(bool granted)> completion)
{
    m_permission.requestAccess([this, completion = std::move(completion)](bool granted) {
        Scheduler::shared().later(this, [this, completion, granted] {
            // The property is set before the completion runs, so a completion that reads it sees
            // the new answer.
            setHasPermission(granted);
            if (completion)
                completion(granted);
        });
    });
}

QList<AudioDevice> AudioRecorderService::availableMicrophones() const
{
    return availableMicrophones(m_discover());
}

QList<AudioRecorderService::CaptureDevice> AudioRecorderService::discoverDevices()
{
    const QHash<QString, SourceProperties> properties = PulseSourceProperties::query();
    QList<CaptureDevice> inputs;
    for (const QAudioDevice& input : QMediaDevices::audioInputs())
    {
        const QString id = QString::fromUtf8(input.id());
        // A device the sound server did not list gets a default-made entry here and is still
        // offered.
        const SourceProperties source = properties.value(id);
        inputs.append(CaptureDevice{id, input.description(), {input.preferredFormat()}, input, source.bus, source.formFactor});
    }
    // The default as the desktop has it at this moment: it may have changed since Qt looked.
    const QString defaultId =
        PulseSourceProperties::defaultSource().value_or(QString::fromUtf8(QMediaDevices::defaultAudioInput().id()));
    return discoveryOrder(inputs, defaultId);
}

// The echo of an output (a sink's monitor) is no microphone, and the desktop's default source
// comes first, so that the first-device fallback picks the user's own microphone.
QList<AudioRecorderService::CaptureDevice> AudioRecorderService::discoveryOrder(QList<CaptureDevice> inputs,
                                                                               const QString& defaultId)
{
    inputs.removeIf([](const CaptureDevice& input) { return input.uniqueId.endsWith(QLatin1String(".monitor")); });
    // The partition is stable, so the other devices keep their order: a, b.monitor, c with the
    // default c becomes c, a. A default that is not in the list changes nothing.
    std::stable_partition(inputs.begin(), inputs.end(),
                          [&](const CaptureDevice& input) { return input.uniqueId == defaultId; });
    return inputs;
}

QList<AudioDevice> AudioRecorderService::availableMicrophones(const QList<CaptureDevice>& devices)
{
    QList<AudioDevice> microphones;
    for (const CaptureDevice& device : devices) {
        // This filter shapes only the list offered to the user; selectInputDevice() is given the
        // unfiltered devices.
        if (!containsAny(device.localizedName.toLower(), {"teams", "zoom", "virtual", "aggregate"}))
            microphones.append(AudioDevice{device.uniqueId, device.localizedName, device.bus, device.formFactor});
    }
    return microphones;
}

std::optional<AudioRecorderService::CaptureDevice>
AudioRecorderService::selectInputDevice(const QList<CaptureDevice>& devices, const QString& setting)
{
    QStringList described;
    for (const CaptureDevice& device : devices)
        described.append(device.localizedName + QStringLiteral(" (ID: ") + device.uniqueId.left(20) + QStringLiteral("...)"));
    log(QStringLiteral("Available devices: ") + listText(described));
    log(QStringLiteral("Selected setting: ") + setting);

    // An empty setting means the same as "auto". The order is: the saved id, for "auto" the first
    // external device, then a built-in one, then the first of the list. A saved id that is not
    // connected skips the external search: with a USB microphone and "Built-in Audio" present it
    // gives the built-in one, where "auto" gives the USB one.
    const bool automatic = setting == QLatin1String("auto") || setting.isEmpty();
    if (!automatic && setting != QLatin1String("builtin")) {
        for (const CaptureDevice& device : devices) {
            if (device.uniqueId == setting) {
                log(QStringLiteral("Using user-selected: ") + device.localizedName);
                return device;
            }
        }
    }

    if (automatic) {
        for (const CaptureDevice& device : devices) {
            if (isExternalName(device.localizedName.toLower())) {
                log(QStringLiteral("Auto-detect: using external ") + device.localizedName);
                return device;
            }
        }
    }
    for (const CaptureDevice& device : devices) {
        if (isBuiltInDevice(device.localizedName, device.formFactor)) {
            log(QStringLiteral("Using built-in: ") + device.localizedName);
            return device;
        }
    }
    if (devices.isEmpty())
        return std::nullopt;
    return devices.first();
}

// A name that matches none of the words counts as Bluetooth; any name with "usb" that holds no
// Bluetooth word does not.
bool AudioRecorderService::isBluetoothDevice(const QString& name)
{
    const QString lower = name.toLower();
    // These words are checked before "usb", so a "USB Headset" counts as Bluetooth and is recorded
    // as a 16 kHz WAV file.
    if (containsAny(lower, {"airpods", "bluetooth", "wireless", "bt", "headset", "headphone", "earbuds", "buds"}))
        return true;
    if (containsAny(lower, {"macbook", "built-in"}))
        return false;
    return !lower.contains(QLatin1String("usb"));
}

bool AudioRecorderService::isBuiltInDevice(const QString& name, const QString& formFactor)
{
    // The form factor finds an internal microphone whose name does not say so.
    return containsAny(name.toLower(), {"macbook", "built-in"}) || formFactor == QLatin1String("internal");
}

double AudioRecorderService::detectSampleRate(const CaptureDevice& device)
{
    // The first valid format of at least 16000 Hz decides; lower ones are passed over. A device
    // that reports just 8000 Hz is taken as 16000 when its name counts as Bluetooth, else as
    // 44100.
    for (const QAudioFormat& format : device.formats) {
        if (!format.isValid())
            continue;
        log(QStringLiteral("Device format: %1Hz, %2 ch").arg(rateText(format.sampleRate())).arg(format.channelCount()));
        if (format.sampleRate() >= 16000)
            return format.sampleRate();
    }
    if (isBluetoothDevice(device.localizedName)) {
        log(QStringLiteral("Bluetooth device detected, using 16000Hz"));
        return 16000;
    }
    return 44100;
}

int AudioRecorderService::outputSampleRate(double detectedRate)
{
    // The file gets one of two rates: 16000 and 44100 both give 44100, while 48000 and 96000 give
    // 48000.
    return detectedRate > 44100 ? 48000 : 44100;
}

std::optional<float> AudioRecorderService::calculateAudioLevel(const char* data, qsizetype bytes,
                                                               const QAudioFormat& format)
{
    if (!data || bytes <= 0)
        return std::nullopt;
    int sampleSize = 4; // with no stream description the samples are taken as floats
    if (format != QAudioFormat()) {
        if (format.channelCount() <= 0)
            return std::nullopt;
        // 16-bit stereo has 4 bytes a frame over 2 channels, so 2 a sample. Every size but 2 is
        // read as 32-bit floats below, so a writer's input format must be one of these two for the
        // level to mean anything.
        sampleSize = format.bytesPerFrame() / format.channelCount();
    }

    double sum = 0;
    qsizetype count = 0;
    if (sampleSize == 2) {
        count = std::min<qsizetype>(bytes / 2, kLevelSamples);
        for (qsizetype i = 0; i < count; ++i) {
            qint16 sample;
            // The bytes are copied out because the buffer need not be aligned for the sample type.
            std::memcpy(&sample, data + i * 2, 2);
            const double value = sample / 32768.0;
            sum += value * value;
        }
    } else {
        count = std::min<qsizetype>(bytes / 4, kLevelSamples);
        for (qsizetype i = 0; i < count; ++i) {
            float sample;
            std::memcpy(&sample, data + i * 4, 4);
            sum += double(sample) * sample;
        }
    }
    if (count == 0)
        return std::nullopt;
    // The factor makes speech fill the range and the power lifts quiet sounds: a mean of 0.0125
    // becomes 0.1 and then about 0.25, while 0.125 and above give the full 1. Silence gives 0.
    const double rms = std::sqrt(sum / double(count));
    return float(std::pow(std::min(rms * 8.0, 1.0), 0.6));
}

QUrl AudioRecorderService::startRecording()
{
    // The RecordingError and WriterError exceptions of this method are all thrown before
    // startCapture(), which is what ends a previous recording. A start that fails with one of them
    // leaves a running recording alone.
    checkPermission();
    // Told apart from a refusal, since here requestPermission() can still ask the user.
    if (m_permission.authorizationStatus() == MicrophonePermission::Status::NotDetermined)
        throw RecordingError::PermissionNotRequested;
    if (!m_hasPermission)
        throw RecordingError::NoPermission;

    const std::optional<CaptureDevice> device = selectInputDevice(m_discover(), m_settings.selectedMicrophoneId());
    if (!device)
        throw RecordingError::NoDeviceAvailable;

    const double rate = detectSampleRate(*device);
    m_detectedSampleRate = rate;
    log(QStringLiteral("Using sample rate: %1Hz for %2").arg(rateText(rate), device->localizedName));

    // A headset's microphone profile is narrow-band: it is captured as the 16 kHz samples of
    // its file, where other inputs are captured at the file's AAC rate.
    const bool bluetooth = isBluetoothDevice(device->localizedName);
    if (bluetooth)
        log(QStringLiteral("Set session preset to .low for Bluetooth compatibility"));
    const QString path = newRecordingPath(bluetooth);
    std::unique_ptr<AudioFileWriter> writer;
    if (bluetooth)
        writer = std::make_unique<WavFileWriter>(path, kBluetoothSampleRate);
    else
        writer = std::make_unique<M4aFileWriter>(path, outputSampleRate(rate), kAacBitRate);

    // The device is checked before the writer is started, so a refused device does not get as far
    // as a recording file.
    addInput(*device, writer->inputFormat());
    createRecordingFile(*writer);
    if (bluetooth)
        log(QStringLiteral("Output settings: 16000Hz WAV (Bluetooth compatible)"));
    else
        log(QStringLiteral("Output settings: %1Hz AAC").arg(outputSampleRate(rate)));

    if (!startCapture(*device, std::move(writer)))
        log(QStringLiteral("Warning: Session did not start running!"));
    // Must follow startCapture(), which raises m_generation: the watch remembers the number, and
    // with the old one its report would be ignored.
    watchDevice(device->device.id());

    const QUrl url = QUrl::fromLocalFile(path);
    m_currentRecordingURL = url;
    setIsRecording(true);
    log(QStringLiteral("Started recording with %1 (Bluetooth: %2)")
            .arg(device->localizedName, bluetooth ? QStringLiteral("true") : QStringLiteral("false")));
    return url;
}

void AudioRecorderService::addInput(const CaptureDevice& device, const QAudioFormat& format)
{
    // A format the device does not support and a device that has gone give different errors. When
    // the server gives no answer to the question below, the device is taken to be there.
    if (!device.device.isFormatSupported(format)) {
        log(QStringLiteral("Cannot add input for device: ") + device.localizedName);
        log(QStringLiteral("Failed to create input: ") + localizedDescription(RecordingError::CannotConfigureSession));
        throw RecordingError::CannotConfigureSession;
    }
    // Qt lists a device a moment after the server has let it go, and waits forever for a
    // stream opened on it: the server is asked.
    if (!PulseSourceProperties::hasSource(device.uniqueId).value_or(true)) {
        log(QStringLiteral("Failed to create input: ") + device.localizedName + QStringLiteral(" is no longer connected"));
        throw RecordingError::NoDeviceAvailable;
    }
    log(QStringLiteral("Added input successfully"));
}

void AudioRecorderService::createRecordingFile(AudioFileWriter& writer)
{
    // The folder is made first, because the file is created in it. Either failure ends in the same
    // exception, with the reason as its text.
    QString reason;
    std::error_code folderError;
    if (!Files::makePrivateFolder(recordingDirectory(), folderError))
        reason = QString::fromStdString(folderError.message());
    else if (!writer.start())
        reason = writer.errorString();
    else
        return;
    log(QStringLiteral("Cannot create the recording file: ") + reason);
    throw WriterError{reason};
}

bool AudioRecorderService::startCapture(const CaptureDevice& device, std::unique_ptr<AudioFileWriter> writer)
{
    // Raised before the old session ends, so a late level or loss report of the previous recording
    // no longer matches.
    const quint64 generation = ++m_generation;
    const QAudioFormat format = writer->inputFormat();
    endSession();
    // A std::function must be copyable and so cannot hold a unique_ptr. The raw pointer is owned
    // again as soon as the task puts it into m_capture.
    auto* handedOver = writer.release();
    // The wait has no limit: the new session is created only when the old file is complete and the
    // new writer in place, so its first buffer finds the right writer and number.
    runOnCaptureThread([this, handedOver, generation] {
        finishCapture(); // a recording still running ends here, its file complete
        m_capture.writer.reset(handedOver);
        m_capture.format = handedOver->inputFormat();
        m_capture.generation = generation;
    }, -1);
    m_session = std::make_unique<AudioCaptureSession>(
        device.device, format,
        [this, generation](const char* data, qsizetype bytes) { deliver(generation, data, bytes); },
        [this, generation] { handleDeviceLost(generation); });
    return m_session->start();
}

void AudioRecorderService::deliver(quint64 generation, const char* data, qsizetype bytes)
{
    // The samples are copied, as the task runs after this call has returned. The number is
    // compared when the task runs, on the thread that owns m_capture, so buffers that arrive after
    // finishCapture() are dropped.
    QMetaObject::invokeMethod(m_captureContext, [this, generation, buffer = QByteArray(data, bytes)] {
        if (m_capture.generation == generation)
            processSampleBuffer(buffer.constData(), buffer.size());
    }, Qt::QueuedConnection);
}

void AudioRecorderService::endSession()
{
    // Buffers already passed to deliver() stay queued and are still written, because callers post
    // the completion of the file after this.
    m_session.reset();
}

void AudioRecorderService::processSampleBuffer(const char* data, qsizetype bytes)
{
    // The format is logged with the first buffer only, which also shows in the log that sound
    // really arrives.
    if (!m_capture.isWriterStarted) {
        m_capture.isWriterStarted = true;
        const QAudioFormat& format = m_capture.format;
        log(QStringLiteral("Receiving audio: %1Hz, %2ch, %3bit, format: lpcm")
                .arg(rateText(format.sampleRate()))
                .arg(format.channelCount())
                .arg(format.bytesPerSample() * 8));
        log(QStringLiteral("Writer started, receiving samples..."));
    }
    if (m_capture.writer) {
        const bool appended = m_capture.writer->append(data, bytes);
        // sampleCount holds the buffers handled before this one, so the values 0 to 4 cover the
        // first five.
        if (!appended && m_capture.sampleCount <= kLoggedAppendFailures) {
            log(QStringLiteral("Warning: Failed to append sample buffer"));
            if (!m_capture.writer->errorString().isEmpty())
                log(QStringLiteral("Writer error: ") + m_capture.writer->errorString());
        }
        checkWriter(appended);
    }
    // Counted also when the append failed or the writer is gone, so that the logging above stops
    // in any case.
    m_capture.sampleCount += 1;
    publishLevels(data, bytes);
}

void AudioRecorderService::checkWriter(bool appended)
{
    // Going on in memory is logged once and is no failure in itself. finishWriter() later reads
    // the flag to take the recording out of the writer.
    const QString heldBecause = m_capture.writer->heldInMemoryBecause();
    if (!m_capture.heldInMemory && !heldBecause.isEmpty()) {
        m_capture.heldInMemory = true;
        log(QStringLiteral("The disk refused the recording (%1); it goes on in memory").arg(heldBecause));
    }
    // After a successful append the exchange is not reached. The first failure sets the flag and
    // goes on to report; later ones find it set, so writingFailed is emitted at most once a
    // recording.
    if (appended || std::exchange(m_capture.writingFailed, true))
        return;
    const QString reason = m_capture.writer->errorString();
    log(QStringLiteral("Cannot write the recording: ") + reason);
    // The signal is emitted on the service's own thread, and only if this recording is still the
    // current one by then.
    QMetaObject::invokeMethod(this, [this, generation = m_capture.generation, reason] {
        if (generation == m_generation && m_isRecording)
            emit writingFailed(reason);
    }, Qt::QueuedConnection);
}

void AudioRecorderService::publishLevels(const char* data, qsizetype bytes)
{
    // Without a stream description a frame is taken as one 4-byte float, as calculateAudioLevel()
    // does.
    const int frameBytes = m_capture.format.bytesPerFrame() > 0 ? m_capture.format.bytesPerFrame() : 4;
    const qsizetype blockBytes = qsizetype(kLevelBlockFrames) * frameBytes;
    QByteArray& block = m_capture.levelBlock;
    while (bytes > 0) {
        // A block may be filled from several buffers, and one buffer may fill several blocks. With
        // 2-byte frames a block has 2048 bytes, so 5000 bytes make two blocks and leave 904 for
        // the next call.
        const qsizetype taken = std::min(bytes, blockBytes - block.size());
        block.append(data, taken);
        data += taken;
        bytes -= taken;
        if (block.size() < blockBytes)
            return;
        // Blocks 3, 6, 9 and so on are measured; the others are only counted. The value is set on
        // the service's own thread, where a level of an ended recording is dropped.
        if (++m_capture.levelBlockCount % kLevelEveryBlocks == 0) {
            if (const std::optional<float> level = calculateAudioLevel(block.constData(), block.size(), m_capture.format)) {
                QMetaObject::invokeMethod(this, [this, generation = m_capture.generation, level = *level] {
                    if (generation == m_generation && m_isRecording)
                        setAudioLevel(level);
                }, Qt::QueuedConnection);
            }
        }
        block.resize(0); // keeps its room for the next block
    }
}

void AudioRecorderService::watchDevice(const QByteArray& deviceId)
{
    stopWatchingDevice();
    // The device list is polled in addition to the session's own loss report. Both may come for
    // one loss; deviceLost() acts on the first.
    m_deviceWatch = Scheduler::shared().repeat(kDeviceCheckMs, this, [this, deviceId, generation = m_generation] {
        const QList<QAudioDevice> inputs = QMediaDevices::audioInputs();
        if (std::none_of(inputs.begin(), inputs.end(), [&](const QAudioDevice& input) { return input.id() == deviceId; }))
            loseDevice(generation);
    });
}

void AudioRecorderService::stopWatchingDevice()
{
    // The stored id becomes 0, so a second stop does not cancel the same timer again.
    Scheduler::shared().cancel(std::exchange(m_deviceWatch, 0));
}

void AudioRecorderService::loseDevice(quint64 generation)
{
    // Stopped at once, because the device stays missing and the next check would report it again.
    stopWatchingDevice();
    handleDeviceLost(generation);
}

// May be called from inside the capture session's own signal, so the session is only released
// on a later turn; the file is completed first, after the samples already handed over.
void AudioRecorderService::handleDeviceLost(quint64 generation)
{
    QMetaObject::invokeMethod(m_captureContext, [this, generation] {
        if (m_capture.generation == generation)
            finishWriter();
    }, Qt::QueuedConnection);
    QMetaObject::invokeMethod(this, [this, generation] { deviceLost(generation); }, Qt::QueuedConnection);
}

void AudioRecorderService::deviceLost(quint64 generation)
{
    // The first report clears m_isRecording, so a second one for the same loss ends here, as does
    // one for a recording already replaced. The recording's address is kept: a later
    // stopRecording() still returns it, together with whatever was held in memory.
    if (generation != m_generation || !m_isRecording)
        return;
    endSession();
    stopWatchingDevice();
    log(QStringLiteral("Recording device disappeared; the recording stopped"));
    setIsRecording(false);
    setAudioLevel(0);
    emit recordingFailed(RecordingError::NoDeviceAvailable);
}

void AudioRecorderService::finishWriter()
{
    // May run twice for one recording, after a lost device and again from finishCapture(); the
    // second call finds no writer.
    if (!m_capture.writer)
        return;
    m_capture.writer->finish();
    // The held file has to be taken before the writer that owns it is destroyed. It waits in
    // m_capture until finishCapture() returns it.
    if (m_capture.heldInMemory)
        m_capture.held = HeldRecording{m_capture.writer->takeHeldFile(), m_capture.writer->heldInMemoryBecause()};
    m_capture.writer.reset();
}

std::optional<AudioRecorderService::HeldRecording> AudioRecorderService::finishCapture()
{
    // Runs on the capture thread and brings m_capture back to its state before a recording.
    // Without the resets the next one would not log its first buffer, would continue a half-filled
    // level block and would not report its own failures.
    m_capture.generation = 0; // samples still on their way belong to no recording
    finishWriter();
    m_capture.isWriterStarted = false;
    m_capture.sampleCount = 0;
    m_capture.levelBlock.clear();
    m_capture.levelBlockCount = 0;
    m_capture.heldInMemory = false;
    m_capture.writingFailed = false;
    return std::exchange(m_capture.held, std::nullopt);
}

std::optional<QUrl> AudioRecorderService::stopRecording()
{
    // Empty when nothing was recorded or the recording was already stopped; the rest then does no
    // harm and the result is empty too.
    const std::optional<QUrl> url = std::exchange(m_currentRecordingURL, std::nullopt);
    ++m_generation; // levels still on their way belong to the recording that ends here
    stopWatchingDevice();
    endSession();
    // Read only when the capture thread is done with it within the wait.
    auto held = std::make_shared<std::optional<HeldRecording>>();
    // Tasks run in the order they were queued, so samples delivered before the stop are written
    // first: their number in m_capture still holds until finishCapture() clears it. After a second
    // without an answer the task goes on by itself, and the shared pointer keeps the place it
    // writes to alive.
    const bool finished = runOnCaptureThread([this, held] { *held = finishCapture(); }, kStopWaitMs);
    // After a timeout the task may still be writing the value, so it is not read and no held
    // recording is kept.
    m_heldRecording = finished && url ? std::move(*held) : std::nullopt;
    setIsRecording(false);
    setAudioLevel(0);
    log(QStringLiteral("Stopped recording"));
    return url;
}

QString AudioRecorderService::recordingDirectory()
{
    return Paths::applicationSupport() + QStringLiteral("/Recording");
}

QStringList AudioRecorderService::recoverLeftoverRecordings()
{
    // A name that is no text could be neither read, kept nor removed: it gets one of ours first.
    Files::giveReadableNames(recordingDirectory(), QStringLiteral("dictation_"),
                             [](const QDateTime&, const QString& extension) {
                                 // The argument only chooses the extension here: ".wav" stays
                                 // ".wav", and anything else becomes ".m4a".
                                 return QFileInfo(newRecordingPath(extension == kWavExtension)).fileName();
                             });
    const QDir folder(recordingDirectory());
    // The recording in progress lies in the same folder and must be neither repaired nor removed.
    const QString current = m_currentRecordingURL ? m_currentRecordingURL->toLocalFile() : QString();
    QStringList readable;
    for (const QString& name : folder.entryList({QStringLiteral("dictation_*") + kWavExtension,
                                                 QStringLiteral("dictation_*") + kM4aExtension},
                                                QDir::Files | QDir::CaseSensitive)) {
        const QString path = folder.filePath(name);
        if (path == current)
            continue;
        // A recording being transcribed has a second name in the dictation folder, which is kept.
        if (hasOtherNames(path)) {
            // This removes one name only; the sound itself stays under the other.
            QFile::remove(path);
            log(QStringLiteral("Removed the recording of an unfinished upload, kept in the dictation folder: ") + name);
            continue;
        }
        // A WAV file may be repaired in place, while an M4A file is only checked for completeness.
        // What passes is returned to the caller, the rest is deleted.
        if (name.endsWith(kWavExtension) ? WavFileWriter::repair(path) : M4aFileWriter::isComplete(path)) {
            readable.append(path);
        } else {
            QFile::remove(path);
            log(QStringLiteral("Removed the recording of an unfinished dictation, which holds no readable audio: ")
                + name);
        }
    }
    return readable;
}

bool AudioRecorderService::runOnCaptureThread(std::function<void()> task, int waitMs)
{
    // The thread starts with the first recording: a session that never records runs none.
    if (!m_captureThread.isRunning())
        m_captureThread.start();
    // Shared with the task, which may finish after this call has given up waiting. Whatever else
    // the task uses must live as long, too.
    auto done = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(m_captureContext, [task = std::move(task), done] {
        task();
        done->release();
    }, Qt::QueuedConnection);
    // A negative wait has no limit, so this must not be called from the capture thread itself: the
    // task could not start while its thread waits. False means that the task is not done yet, not
    // that it was cancelled.
    return done->tryAcquire(1, waitMs);
}
