/*
 * Drives AudioRecorderService against a running sound server: tests load virtual sources or inject
 * a device list, record through the service, and judge the outcome by ffprobe, the published
 * levels, the log and the files left behind. Audio arrives in real time, so tests wait inside the
 * Qt event loop for a condition, while the tests for lost streams and for permission also step a
 * scheduler by hand. The fixture builds fresh settings and a fresh data folder for every test. A
 * source's description matters as much as its sound, because recordings from one described as a
 * headset come out as WAV and from one described as USB as AAC.
 */
#include <QAudioSource>
#include <QScopeGuard>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"
#include "foundation/UserDefaults.h"
#include "models/AppSettings.h"
#include "platform/linux/GrantedMicrophonePermission.h"
#include "services/AudioRecorderService.h"
#include "support/FakeMicrophonePermission.h"
#include "support/FileMode.h"
#include "support/LogCapture.h"
#include "support/PacedMicrophone.h"
#include "support/PulseSource.h"
#include "support/ScratchMount.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/SoundServerStreams.h"
#include "support/ScopedUmask.h"
#include "support/VirtualScheduler.h"
#include "support/WaveDuration.h"

namespace {

using RecordingError = AudioRecorderService::RecordingError;

// What ffprobe reads from a recording: its first stream and its container.
struct Probe {
    QString codec;
    int sampleRate = 0;
    int channels = 0;
    int bitsPerSample = 0;
    QString container;
    double duration = 0;
};

// Never reports failure itself: if ffprobe cannot start, times out or prints no JSON, the parsed
// object is empty and the fields come back as empty strings and zeros, which then fail the
// caller's comparisons.
Probe probe(const QString& path)
{
    QProcess ffprobe;
    ffprobe.start("ffprobe", {"-v", "error", "-show_entries",
                              "stream=codec_name,sample_rate,channels,bits_per_sample:format=format_name,duration",
                              "-of", "json", path});
    ffprobe.waitForFinished(10000);
    const QJsonObject json = QJsonDocument::fromJson(ffprobe.readAllStandardOutput()).object();
    const QJsonObject stream = json["streams"].toArray().first().toObject();
    const QJsonObject format = json["format"].toObject();
    // ffprobe writes sample_rate and duration as JSON strings but channels and bits_per_sample as
    // numbers. Calling toInt() directly on the string "48000" would give 0, hence the detour
    // through toString().
    return Probe{stream["codec_name"].toString(), stream["sample_rate"].toString().toInt(), stream["channels"].toInt(),
                 stream["bits_per_sample"].toInt(), format["format_name"].toString(), format["duration"].toString().toDouble()};
}

// Blocks until pactl exits. A pactl that cannot be started or crashes gives a negative code, so
// that also counts as false.
bool setDefaultSource(const QString& name)
{
    return QProcess::execute("pactl", {"set-default-source", name}) == 0;
}

// Has the server drop this process's connections, through its command-line interface, and
// returns how many there were.
qsizetype cutSoundServerConnections()
{
    // Listed once, before anything is cut, so a connection that Qt opens again during the loop is
    // not killed as well.
    const QStringList clients = SoundServerStreams::ownClients();
    QProcess pactl;
    // pacmd reaches the server through the socket this module opens. On success pactl prints the
    // new module's index, which the unload below needs.
    pactl.start("pactl", {"load-module", "module-cli-protocol-unix"});
    if (!pactl.waitForFinished(5000) || pactl.exitCode() != 0)
        return 0;
    const QString module = QString::fromUtf8(pactl.readAllStandardOutput()).trimmed();
    qsizetype killed = 0;
    // The comparison adds 1 for a kill that succeeded and 0 otherwise, so the result counts
    // connections really dropped, not those attempted.
    for (const QString& client : clients)
        killed += QProcess::execute("pacmd", {"kill-client", client}) == 0;
    QProcess::execute("pactl", {"unload-module", module});
    return killed;
}

// Members are built in the order declared, and that order matters: data must exist before
// dataFolder takes its path, and defaults and center before settings is built on them.
class AudioRecorderServiceTest : public ::testing::Test {
protected:
    // A folder that does not exist also gives an empty list, so an isEmpty() check holds whether
    // the recorder made no folder or cleaned up inside it.
    QStringList recordingsLeft() const
    {
        return QDir(AudioRecorderService::recordingDirectory()).entryList({"dictation_*"}, QDir::Files);
    }
    // Returns void because GoogleTest's ASSERT macros leave the function with a plain return.
    void recordUntilLost(const PulseSource& source, const std::function<void()>& lose);

    // Records from the source for `ms` of real time, collecting every level published while
    // recording.
    std::optional<QUrl> record(AudioRecorderService& recorder, const PulseSource& source, int ms)
    {
        settings.setSelectedMicrophoneId(source.name());
        // With the recorder as context object the connection ends with it. The isRecording() test
        // keeps out levels published outside a recording, and the list is not cleared here, so a
        // second call in one test would add to the first one's levels.
        QObject::connect(&recorder, &AudioRecorderService::audioLevelChanged, &recorder, [&] {
            if (recorder.isRecording())
                levels.append(recorder.audioLevel());
        });
        const QUrl url = recorder.startRecording();
        EXPECT_TRUE(recorder.isRecording());
        // The user's own from the start, whatever the process's umask lets through.
        EXPECT_EQ(fileMode(url.toLocalFile()), 0600);
        // Owner only. With the umask at 0, a folder made with default permissions would be 0777.
        EXPECT_EQ(fileMode(AudioRecorderService::recordingDirectory()), 0700);
        // Waits with the event loop running; a plain sleep would hold back signals and timers on
        // this thread.
        QTest::qWait(ms);
        // The file must be complete when this returns, since callers probe it straight away.
        const std::optional<QUrl> stopped = recorder.stopRecording();
        EXPECT_EQ(stopped, url);
        EXPECT_FALSE(recorder.isRecording());
        EXPECT_EQ(recorder.audioLevel(), 0.0f);
        return stopped;
    }

    QTemporaryDir dir;
    // Recordings are made in the data folder: this test's own.
    QTemporaryDir data;
    ScopedEnvironmentVariable dataFolder{"XDG_DATA_HOME", data.path().toUtf8()};
    // Files made with the defaults would be readable, even writable, by everyone.
    ScopedUmask openUmask{0};
    UserDefaults defaults{dir.filePath("defaults.json")};
    NotificationCenter center;
    AppSettings settings{defaults, center};
    GrantedMicrophonePermission granted;
    QList<float> levels;
};

// A headset is recorded at 16 kHz although its source is detected at 48 kHz; the expected log
// lines carry both rates, 48000 for the device and 16000 for the output and the samples received.
TEST_F(AudioRecorderServiceTest, HeadsetRecordsSixteenKilohertzMonoWav)
{
    const PulseSource headset = PulseSource::sine("kelvora_test_headset", "Test Headset");
    ASSERT_TRUE(headset.isLoaded());
    // Loading a source and seeing it in the device list are separate events, and the recorder can
    // only choose what is listed.
    ASSERT_TRUE(headset.waitUntilListed());
    AudioRecorderService recorder(settings, granted);
    const QList<AudioDevice> microphones = recorder.availableMicrophones();
    EXPECT_TRUE(microphones.contains(AudioDevice{"kelvora_test_headset", "Test Headset"}));
    EXPECT_EQ(microphones.first().id, "sine"); // the session's default source

    // Created before the recording starts, so the lines about choosing the device and the format
    // are captured too.
    LogCapture log;
    const std::optional<QUrl> url = record(recorder, headset, 3000);
    ASSERT_TRUE(url);
    const QString path = url->toLocalFile();
    // Upper case is part of the rule: QUuid's own toString() gives lower case, so a name built
    // from it unchanged would not match.
    EXPECT_TRUE(QRegularExpression("^dictation_[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\.wav$")
                    .match(QFileInfo(path).fileName()).hasMatch()) << path.toStdString();
    EXPECT_EQ(QFileInfo(path).absolutePath(), data.filePath("Kelvora/Recording"));
    EXPECT_EQ(fileMode(path), 0600);

    const Probe file = probe(path);
    EXPECT_EQ(file.codec, "pcm_s16le");
    EXPECT_EQ(file.sampleRate, 16000);
    EXPECT_EQ(file.channels, 1);
    EXPECT_EQ(file.bitsPerSample, 16);
    // Half of the three seconds waited, which leaves room for the stream to start and for sound
    // still buffered at the stop.
    EXPECT_GE(file.duration, 1.5);
    // Must stop the test when empty, because max_element would then return end(), which cannot be
    // dereferenced.
    ASSERT_FALSE(levels.isEmpty());
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.0f);

    for (const char* line : {"[AudioRecorder] Using user-selected: Test Headset",
                             "[AudioRecorder] Using sample rate: 48000.0Hz for Test Headset",
                             "[AudioRecorder] Set session preset to .low for Bluetooth compatibility",
                             "[AudioRecorder] Output settings: 16000Hz WAV (Bluetooth compatible)",
                             "[AudioRecorder] Started recording with Test Headset (Bluetooth: true)",
                             "[AudioRecorder] Receiving audio: 16000.0Hz, 1ch, 16bit, format: lpcm",
                             "[AudioRecorder] Stopped recording"})
        EXPECT_TRUE(log.contains(line)) << line;
}

TEST_F(AudioRecorderServiceTest, UsbMicrophoneRecordsAacInM4a)
{
    const PulseSource usb = PulseSource::sine("kelvora_test_usb", "Test USB Microphone", 48000);
    ASSERT_TRUE(usb.waitUntilListed());
    AudioRecorderService recorder(settings, granted);
    LogCapture log;
    const std::optional<QUrl> url = record(recorder, usb, 3000);
    ASSERT_TRUE(url);
    EXPECT_TRUE(url->toLocalFile().endsWith(".m4a"));
    // Read after the stop, so the detected rate has to outlive the recording.
    EXPECT_EQ(recorder.detectedSampleRate(), 48000.0);

    const Probe file = probe(url->toLocalFile());
    EXPECT_EQ(file.codec, "aac");
    EXPECT_EQ(file.sampleRate, 48000);
    EXPECT_EQ(file.channels, 1);
    // ffprobe names this container by a comma-separated list of related formats, so the test looks
    // for m4a inside it.
    EXPECT_TRUE(file.container.contains("m4a")) << file.container.toStdString();
    EXPECT_GE(file.duration, 1.5);
    ASSERT_FALSE(levels.isEmpty());
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 0.0f);
    EXPECT_TRUE(log.contains("[AudioRecorder] Output settings: 48000Hz AAC"));
    EXPECT_TRUE(log.contains("[AudioRecorder] Started recording with Test USB Microphone (Bluetooth: false)"));
}

TEST_F(AudioRecorderServiceTest, SilenceKeepsTheLevelAtZero)
{
    const PulseSource quiet = PulseSource::silence("kelvora_test_quiet", "Quiet USB Microphone");
    ASSERT_TRUE(quiet.waitUntilListed());
    AudioRecorderService recorder(settings, granted);
    LogCapture log;
    const std::optional<QUrl> url = record(recorder, quiet, 3000);
    ASSERT_TRUE(url);
    EXPECT_TRUE(log.contains("[AudioRecorder] Writer started, receiving samples..."));
    ASSERT_FALSE(levels.isEmpty()); // measured...
    // Exact equality is meant: a noise floor or an offset in the level calculation would show up
    // here.
    EXPECT_EQ(*std::max_element(levels.begin(), levels.end()), 0.0f); // ...and silent
    const Probe file = probe(url->toLocalFile());
    EXPECT_EQ(file.codec, "aac");
    // The USB test expects 48000 from the same AAC path, so the two together show that the output
    // rate is not one fixed value.
    EXPECT_EQ(file.sampleRate, 44100);
    EXPECT_GT(file.duration, 0.5);
}

// "Built-in mic (recommended)" with no built-in microphone on the machine records from the
// desktop's default source as it is when the recording starts, also after the user changed it
// while the program ran: neither the first source listed nor the default the program saw first.
TEST_F(AudioRecorderServiceTest, WithoutABuiltInMicrophoneTheDesktopsDefaultSourceIsRecorded)
{
    const PulseSource desk = PulseSource::sine("kelvora_test_desk", "Desk Microphone");
    const PulseSource room = PulseSource::silence("kelvora_test_room", "Room Microphone");
    ASSERT_TRUE(desk.waitUntilListed() && room.waitUntilListed());
    // Runs on every way out, including the early return of a failed ASSERT, so later tests find
    // "sine" as the default source again.
    const auto sessionDefault = qScopeGuard([] { setDefaultSource("sine"); });
    AudioRecorderService recorder(settings, granted);
    // Nothing has chosen a microphone in these fresh settings, so this is the setting's initial
    // value.
    ASSERT_EQ(settings.selectedMicrophoneId(), "builtin");
    ASSERT_EQ(recorder.availableMicrophones().first().id, "sine");

    // The default moves away and back under one recorder. Returning to room shows that a choice
    // remembered from an earlier round is not used.
    for (const PulseSource* source : {&room, &desk, &room}) {
        SCOPED_TRACE(source->name().toStdString());
        ASSERT_TRUE(setDefaultSource(source->name()));
        const QUrl url = recorder.startRecording();
        // The server may list the stream only some time after startRecording() returns. Joining
        // the names below makes a second, unwanted stream fail the comparison too.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !SoundServerStreams::recordedSources().isEmpty(); }, 10000));
        EXPECT_EQ(SoundServerStreams::recordedSources().join(", ").toStdString(), source->name().toStdString());
        recorder.stopRecording();
        QFile::remove(url.toLocalFile());
    }
}

// Levels come about 15 times a second at 48 kHz whatever buffers the sound server hands over:
// from the sine source, which delivers large buffers, and from a source fed at 20 ms latency,
// which delivers small ones.
TEST_F(AudioRecorderServiceTest, LevelsComeFifteenTimesASecondFromAnySource)
{
    QProcess sinkModule;
    sinkModule.start("pactl", {"load-module", "module-null-sink", "sink_name=kelvora_test_rate_sink"});
    ASSERT_TRUE(sinkModule.waitForFinished(10000) && sinkModule.exitCode() == 0);
    const QString sink = QString::fromUtf8(sinkModule.readAllStandardOutput()).trimmed();
    const auto unloadSink = qScopeGuard([&] { QProcess::execute("pactl", {"unload-module", sink}); });
    // Endless noise into the null sink: it never runs out and is not silent, so the levels counted
    // below stay above zero.
    QProcess player;
    player.start("pacat", {"--playback", "--device=kelvora_test_rate_sink", "--latency-msec=20", "--raw",
                           "--format=s16le", "--rate=48000", "--channels=1", "/dev/urandom"});
    ASSERT_TRUE(player.waitForStarted());
    // Guards run in reverse order of declaration, so the player is stopped and reaped before its
    // sink is unloaded.
    const auto stopPlayer = qScopeGuard([&] {
        player.kill();
        player.waitForFinished();
    });
    // Named as USB inputs, which record at 48 kHz (a headset's narrow band would give a third).
    const PulseSource fed = PulseSource::remapOf("kelvora_test_rate_source", "kelvora_test_rate_sink", "Fed USB Microphone");
    const PulseSource sine = PulseSource::sine("kelvora_test_rate_sine", "Sine USB Microphone");
    ASSERT_TRUE(fed.waitUntilListed());
    ASSERT_TRUE(sine.waitUntilListed());

    for (const PulseSource* source : {&fed, &sine}) {
        SCOPED_TRACE(source->name().toStdString());
        AudioRecorderService recorder(settings, granted);
        settings.setSelectedMicrophoneId(source->name());
        // Hides the fixture's list of the same name; this test needs only a count.
        int levels = 0;
        QObject::connect(&recorder, &AudioRecorderService::audioLevelChanged, &recorder, [&] {
            if (recorder.isRecording() && recorder.audioLevel() > 0)
                ++levels;
        });
        const QUrl url = recorder.startRecording();
        // At 48 kHz with a level every 3 * 1024 frames there are 48000 / 3072 = 15.6 a second, so
        // 90 levels take about 5.8 seconds of sound.
        EXPECT_TRUE(QTest::qWaitFor([&] { return levels >= 90; }, 30000)) << levels;
        ASSERT_EQ(recorder.stopRecording(), url);
        // Counted against the sound recorded, not the time it took to come: a source may hand
        // over seconds at a time, and catch up after a busy moment.
        const double perSecond = levels / probe(url.toLocalFile()).duration;
        EXPECT_GE(perSecond, 13.0);
        EXPECT_LE(perSecond, 18.0);
    }
}

// Records from `source` until `lose` ends its stream, and checks that the recording stopped,
// kept the audio recorded until then and told its caller.
void AudioRecorderServiceTest::recordUntilLost(const PulseSource& source, const std::function<void()>& lose)
{
    ScopedScheduler scheduler;
    AudioRecorderService recorder(settings, granted);
    QSignalSpy failed(&recorder, &AudioRecorderService::recordingFailed);
    settings.setSelectedMicrophoneId(source.name());

    recorder.startRecording();
    // Sound must really be arriving before the source is taken away, or there would be no audio to
    // keep.
    ASSERT_TRUE(QTest::qWaitFor([&] { return recorder.audioLevel() > 0; }, 5000));
    // Lets scheduled work run while the source is still there, to show that a healthy recording is
    // not taken for a lost one.
    scheduler->advance(1000);
    QCoreApplication::processEvents();
    EXPECT_TRUE(recorder.isRecording());
    lose();
    // An ASSERT that fails inside lose() returns only from that lambda, so the failure has to be
    // looked for here.
    if (HasFatalFailure())
        return;
    scheduler->advance(250);
    // QSignalSpy::wait() counts only signals emitted after it begins, so the failure must arrive
    // through the event loop and not inside advance().
    ASSERT_TRUE(failed.wait(8000));
    EXPECT_EQ(failed.first().first().value<RecordingError>(), RecordingError::NoDeviceAvailable);
    EXPECT_FALSE(recorder.isRecording());
    EXPECT_EQ(recorder.audioLevel(), 0.0f);

    // The failure signal carries no file. The caller still gets the audio by calling
    // stopRecording(), even though isRecording() is already false.
    const std::optional<QUrl> url = recorder.stopRecording();
    ASSERT_TRUE(url);
    const Probe file = probe(url->toLocalFile());
    EXPECT_EQ(file.codec, "aac");
    EXPECT_GE(file.duration, 1.0);
}

// The sound server moves the stream of a vanished source to another one without a word; the
// recorder notices by the device list.
TEST_F(AudioRecorderServiceTest, ADeviceThatVanishesEndsTheRecordingAndKeepsItsAudio)
{
    PulseSource usb = PulseSource::sine("kelvora_test_vanishing", "Vanishing USB Mic");
    ASSERT_TRUE(usb.waitUntilListed());
    recordUntilLost(usb, [&] {
        usb.unload();
        // The source must be gone from the list before recordUntilLost() advances the scheduler,
        // or a check of the devices would still find it.
        ASSERT_TRUE(usb.waitUntilListed(false));
    });
}

// A stream the server ends (here by cutting this process's connection, as a restart of the
// server does) stops the recording the same way.
TEST_F(AudioRecorderServiceTest, AStreamTheServerEndsEndsTheRecordingAndKeepsItsAudio)
{
    const PulseSource usb = PulseSource::sine("kelvora_test_cut", "Cut USB Mic");
    ASSERT_TRUE(usb.waitUntilListed());
    // Kept outside the lambda because the wait at the end compares against the number that was
    // cut.
    qsizetype connections = 0;
    recordUntilLost(usb, [&] {
        connections = cutSoundServerConnections();
        ASSERT_GT(connections, 0);
    });
    // Qt connects again on its own after a few seconds; the tests that follow need it.
    EXPECT_TRUE(QTest::qWaitFor([&] { return SoundServerStreams::ownClients().size() == connections; }, 10000));
}

// The disk fills while the user speaks: the recording goes on in memory and is handed over
// whole at the stop, with the disk's reason; nothing of it is left on the full disk.
TEST_F(AudioRecorderServiceTest, ARecordingOnADiskThatFillsIsKeptWholeInMemory)
{
    PacedMicrophone paced;
    ASSERT_TRUE(paced.isReady()) << "the test session's paced microphone";
    const PulseSource usb = PulseSource::sine("kelvora_test_filling_usb", "Filling USB Microphone", 48000);
    ASSERT_TRUE(usb.waitUntilListed());
    const struct {
        QString microphone;
        const char* codec;
    } cases[] = {{PacedMicrophone::id, "pcm_s16le"}, {usb.name(), "aac"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.codec);
        // Declared before the recorder, so the recorder is destroyed first and the mount outlives
        // it in each round.
        ScratchMount disk(1024 * 1024);
        ASSERT_TRUE(disk.isMounted()) << disk.error().toStdString();
        qputenv("XDG_DATA_HOME", disk.path().toUtf8());
        AudioRecorderService recorder(settings, granted);
        settings.setSelectedMicrophoneId(c.microphone);
        qsizetype levelCount = 0;
        QObject::connect(&recorder, &AudioRecorderService::audioLevelChanged, &recorder, [&] { ++levelCount; });

        QElapsedTimer wall;
        const QUrl url = recorder.startRecording();
        // Started once startRecording() has returned, so the time spent opening the device is not
        // counted as recorded sound.
        wall.start();
        const QString live = url.toLocalFile();
        // Some of the recording is on the disk when it fills.
        ASSERT_TRUE(QTest::qWaitFor([&] { return QFileInfo(live).size() > 44 + 16000; }, 20000));
        ASSERT_TRUE(disk.fill());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !QFileInfo::exists(live); }, 20000)) << "moved into memory";
        // Two seconds more of the microphone's sound, a level every three blocks of 1024 frames.
        const qsizetype levelsAtFill = levelCount;
        const int rate = c.microphone == PacedMicrophone::id ? 16000 : 48000;
        // Integer division rounds down: 32000 / 3072 gives 10 levels at 16 kHz, and 96000 / 3072
        // gives 31 at 48 kHz.
        const qsizetype levelsInTwoSeconds = 2 * rate / (3 * 1024);
        ASSERT_TRUE(QTest::qWaitFor([&] { return levelCount - levelsAtFill >= levelsInTwoSeconds; }, 20000));
        const std::optional<QUrl> stopped = recorder.stopRecording();
        const qint64 recordedMs = wall.elapsed();

        EXPECT_EQ(stopped, url);
        const std::optional<AudioRecorderService::HeldRecording> held = recorder.takeHeldRecording();
        ASSERT_TRUE(held);
        EXPECT_EQ(held->reason, "No space left on device");
        EXPECT_FALSE(recorder.takeHeldRecording()) << "handed over once";
        EXPECT_TRUE(recordingsLeft().isEmpty());
        // ffprobe needs a file, so the held bytes are written to the fixture's own folder, away
        // from the full disk, under a name that differs per codec.
        QFile copy(dir.filePath(QStringLiteral("held.") + c.codec));
        ASSERT_TRUE(copy.open(QIODevice::WriteOnly));
        copy.write(held->audio);
        copy.close();
        const Probe file = probe(copy.fileName());
        EXPECT_EQ(file.codec, c.codec);
        // The paced microphone keeps to real time, so its length can be held against the clock and
        // lost or doubled audio shows. A sine source hands over large buffers, so only a minimum
        // is checked there.
        if (c.microphone == PacedMicrophone::id)
            EXPECT_NEAR(double(wavDurationMs(held->audio)), double(recordedMs), 150.0);
        else
            EXPECT_GE(file.duration, 3.0);
    }
    qputenv("XDG_DATA_HOME", data.path().toUtf8());
}

TEST_F(AudioRecorderServiceTest, PermissionMustBeAskedAndGranted)
{
    ScopedScheduler scheduler;
    FakeMicrophonePermission permission;
    permission.status = MicrophonePermission::Status::NotDetermined;
    // No devices on purpose: permission has to be checked before the device search, or the error
    // would be about a missing device.
    AudioRecorderService recorder(settings, permission, [] { return QList<AudioRecorderService::CaptureDevice>(); });
    EXPECT_FALSE(recorder.hasPermission());
    try {
        recorder.startRecording();
        ADD_FAILURE() << "recorded before permission was asked";
    } catch (RecordingError error) {
        EXPECT_EQ(error, RecordingError::PermissionNotRequested);
    }

    std::optional<bool> answer;
    recorder.requestPermission([&](bool granted) { answer = granted; });
    permission.answer(false);
    // Tests whether the optional holds a value at all, not what the value is; the refusal itself
    // is compared after runPending().
    EXPECT_FALSE(answer); // delivered on a later turn of the main thread
    scheduler->runPending();
    EXPECT_EQ(answer, false);
    try {
        recorder.startRecording();
        ADD_FAILURE() << "recorded without permission";
    } catch (RecordingError error) {
        EXPECT_EQ(error, RecordingError::NoPermission);
    }

    // Attached after the refusal, so the one change counted is the step from refused to granted.
    QSignalSpy changed(&recorder, &AudioRecorderService::hasPermissionChanged);
    recorder.requestPermission([&](bool granted) { answer = granted; });
    permission.answer(true);
    scheduler->runPending();
    EXPECT_EQ(answer, true);
    EXPECT_TRUE(recorder.hasPermission());
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(AudioRecorderServiceTest, FailuresToStartLeaveNothingBehind)
{
    using CaptureDevice = AudioRecorderService::CaptureDevice;
    // A plain file stands where a folder is needed, so creating anything below it fails with "Not
    // a directory". Unlike permission bits, this also stops a process running as root.
    QFile plainFile(data.filePath("not-a-folder"));
    ASSERT_TRUE(plainFile.open(QIODevice::WriteOnly));
    const QString unwritable = plainFile.fileName() + "/data";
    // Takes the real device list and changes only the first entry's name, which is enough to steer
    // the same device to WAV or M4A. The inner lambda copies the name because it runs after this
    // call has ended. The list must not be empty.
    const auto renamed = [](const QString& name) {
        return [name] {
            QList<CaptureDevice> devices = AudioRecorderService::discoverDevices();
            devices.first().localizedName = name;
            return devices;
        };
    };
    const struct {
        const char* label;
        AudioRecorderService::DeviceDiscovery discover;
        QString dataFolder;
        QString shown; // what the error says to the user
        const char* logLine;
    } cases[] = {
        {"no microphone", [] { return QList<CaptureDevice>(); }, data.path(), "No microphone available", ""},
        {"unwritable folder, WAV", renamed("Test Headset"), unwritable, "Not a directory",
         "[AudioRecorder] Cannot create the recording file: Not a directory"},
        {"unwritable folder, M4A", renamed("Test USB Mic"), unwritable, "Not a directory",
         "[AudioRecorder] Cannot create the recording file: Not a directory"},
        {"input not accepted", [] { return QList<CaptureDevice>{{"gone", "USB Mic", {}, {}}}; }, data.path(),
         "Cannot configure audio capture", "[AudioRecorder] Cannot add input for device: USB Mic"},
    };
    for (const auto& c : cases) {
        qputenv("XDG_DATA_HOME", c.dataFolder.toUtf8());
        AudioRecorderService recorder(settings, granted, c.discover);
        LogCapture log;
        // Failures come as two types: a RecordingError, whose text is looked up, or a WriterError,
        // which carries the system's reason itself.
        try {
            recorder.startRecording();
            ADD_FAILURE() << c.label << ": started";
        } catch (RecordingError error) {
            EXPECT_EQ(AudioRecorderService::localizedDescription(error), c.shown) << c.label;
        } catch (const AudioRecorderService::WriterError& error) {
            EXPECT_EQ(error.reason, c.shown) << c.label;
        }
        EXPECT_FALSE(recorder.isRecording()) << c.label;
        EXPECT_TRUE(recordingsLeft().isEmpty()) << c.label;
        EXPECT_FALSE(QFileInfo::exists(unwritable)) << c.label;
        // An empty text means no line is expected; as a prefix it would match whatever was logged.
        if (*c.logLine) {
            EXPECT_EQ(log.withPrefix(QString::fromUtf8(c.logLine)).size(), 1) << c.label;
        }
        // After a failed start there is nothing to stop, and the call must say so by returning
        // nothing.
        EXPECT_EQ(recorder.stopRecording(), std::nullopt) << c.label;
    }
}

} // namespace
