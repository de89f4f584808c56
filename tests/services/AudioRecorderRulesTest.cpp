/*
 * Checks the rules by which AudioRecorderService picks a capture device, a sample rate and a sound
 * level, with no audio hardware involved. The helpers build plain CaptureDevice, QAudioFormat and
 * sample-byte values, which go straight into the service's static functions. Several tests walk a
 * table whose rows carry a name or label, and that text is printed on failure, so a new rule
 * usually means a new row. Where the log wording is part of the behaviour, a LogCapture is set up
 * before the call and its lines are compared whole and in order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "services/AudioRecorderService.h"
#include "support/LogCapture.h"

namespace {

using CaptureDevice = AudioRecorderService::CaptureDevice;

// The sample format defaults to Float because only the level test depends on it; the device tests
// care about rate and channel count.
QAudioFormat format(int rate, int channels, QAudioFormat::SampleFormat sampleFormat = QAudioFormat::Float)
{
    QAudioFormat result;
    result.setSampleRate(rate);
    result.setChannelCount(channels);
    result.setSampleFormat(sampleFormat);
    return result;
}

// The braces fill CaptureDevice by position, so reordering its members would change what the tests
// pass in. The fourth member is left at its default value here.
CaptureDevice device(const QString& id, const QString& name, QList<QAudioFormat> formats = {})
{
    return CaptureDevice{id, name, formats, {}};
}

// Reduces devices to their ids in list order, so one comparison covers both which devices are left
// and how they are sorted.
QStringList ids(const QList<CaptureDevice>& devices)
{
    QStringList result;
    for (const CaptureDevice& d : devices)
        result.append(d.uniqueId);
    return result;
}

// The rows fix an order of precedence: a Bluetooth word decides first, then words such as "usb",
// "built-in" or "MacBook" say no, and a name with neither counts as Bluetooth. "Blue Yeti USB
// Microphone" guards against "Blue" alone being taken for Bluetooth.
TEST(AudioRecorderRulesTest, BluetoothDetectionByName)
{
    const struct {
        const char* name;
        bool bluetooth;
    } cases[] = {
        {"AirPods Pro", true},
        {"Jabra Evolve Headset", true},
        {"Sony WH-1000XM4 Headphones", true},
        {"Galaxy Buds2", true},
        {"Wireless Mic Receiver", true},
        {"Bluetooth Audio", true},
        {"USB BT Dongle", true},               // a Bluetooth word wins over "usb"
        {"Headset (Built-in Audio)", true},     // and over "built-in"
        {"MacBook Pro Microphone", false},
        {"Built-in Audio Analog Stereo", false},
        {"Blue Yeti USB Microphone", false},
        {"Shure MV7", true},                    // matches nothing: counts as Bluetooth
        {"Sine source at 440 Hz", true},
        {"Monitor of Null Output", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(AudioRecorderService::isBluetoothDevice(c.name), c.bluetooth) << c.name;
}

TEST(AudioRecorderRulesTest, PickerLeavesOutConferencingAndVirtualDevicesInAnyCase)
{
    const QList<CaptureDevice> devices{
        device("a", "MacBook Pro Microphone"), device("b", "Microsoft TEAMS Audio"), device("c", "ZoomAudioDevice"),
        device("d", "Virtual Mic"),            device("e", "Aggregate Device"),      device("f", "Blue Yeti USB"),
    };
    // The survivors keep their discovery order. The upper-case "TEAMS" row is the one that fails
    // if the name comparison becomes case-sensitive.
    const QList<AudioDevice> expected{{"a", "MacBook Pro Microphone"}, {"f", "Blue Yeti USB"}};
    EXPECT_EQ(AudioRecorderService::availableMicrophones(devices), expected);
}

// Shows how the setting and the list order combine. Rows about built-in devices put the USB
// microphone first, so that simply taking the first entry would fail them. An aggregate device may
// be chosen automatically even though the picker hides it.
TEST(AudioRecorderRulesTest, DeviceSelection)
{
    const CaptureDevice builtIn = device("builtin-id", "MacBook Pro Microphone");
    const CaptureDevice usb = device("usb-id", "Blue Yeti USB Microphone");
    const CaptureDevice aggregate = device("agg-id", "Aggregate Device");
    const CaptureDevice zoom = device("zoom-id", "ZoomAudioDevice");
    const CaptureDevice analog = device("alsa-id", "Built-in Audio Analog Stereo");
    const struct {
        const char* label;
        QList<CaptureDevice> devices;
        QString setting;
        QString chosen; // empty: none
    } cases[] = {
        {"auto prefers an external microphone", {builtIn, usb}, "auto", "usb-id"},
        {"empty setting is auto", {builtIn, usb}, "", "usb-id"},
        {"builtin ignores external ones", {usb, builtIn}, "builtin", "builtin-id"},
        {"a selected id wins", {builtIn, usb}, "usb-id", "usb-id"},
        {"a vanished id falls back to built-in, never external", {usb, builtIn}, "gone", "builtin-id"},
        {"builtin without a macbook takes the first", {analog, usb}, "builtin", "alsa-id"},
        {"auto may pick an aggregate device", {builtIn, aggregate}, "auto", "agg-id"},
        {"auto passes over conferencing devices", {zoom, builtIn}, "auto", "builtin-id"},
        {"auto with only conferencing devices takes the first", {zoom}, "auto", "zoom-id"},
        {"nothing discovered", {}, "auto", ""},
    };
    for (const auto& c : cases) {
        const std::optional<CaptureDevice> chosen = AudioRecorderService::selectInputDevice(c.devices, c.setting);
        // No choice is turned into an empty string, which matches the empty id in the last row,
        // since Qt compares null and empty strings as equal.
        EXPECT_EQ(chosen ? chosen->uniqueId : QString(), c.chosen) << c.label;
    }
}

TEST(AudioRecorderRulesTest, SelectionLogsTheDevicesAndTheChoice)
{
    // Must exist before the call, as the selection writes its lines while it runs. The returned
    // device is ignored here.
    LogCapture log;
    AudioRecorderService::selectInputDevice(
        {device("alsa_input.usb-Blue_Microphones_Yeti-00.analog-stereo", "Blue Yeti USB"), device("x", "MacBook Mic")},
        "auto");
    // Ids are logged cut to 20 characters: "alsa_input.usb-Blue_" is exactly that long. The dots
    // follow even an id as short as "x". The raw string needs its own delimiter because the text
    // itself contains a closing parenthesis followed by a quote.
    EXPECT_EQ(log.withPrefix("[AudioRecorder]"),
              QStringList({R"log([AudioRecorder] Available devices: ["Blue Yeti USB (ID: alsa_input.usb-Blue_...)", "MacBook Mic (ID: x...)"])log",
                           "[AudioRecorder] Selected setting: auto",
                           "[AudioRecorder] Auto-detect: using external Blue Yeti USB"}));
}

TEST(AudioRecorderRulesTest, MonitorsAreNoInputsAndTheDefaultComesFirst)
{
    const QList<CaptureDevice> listed{device("null.monitor", "Monitor of Null Output"), device("usb", "USB Mic"),
                                      device("alsa", "Built-in Audio"), device("sine", "Sine source")};
    EXPECT_EQ(ids(AudioRecorderService::discoveryOrder(listed, "alsa")), QStringList({"alsa", "usb", "sine"}));
    // A default that is itself a monitor is dropped like other monitors, so the rest stay in
    // listed order, just as with no default at all.
    EXPECT_EQ(ids(AudioRecorderService::discoveryOrder(listed, "null.monitor")), QStringList({"usb", "alsa", "sine"}));
    EXPECT_EQ(ids(AudioRecorderService::discoveryOrder(listed, "")), QStringList({"usb", "alsa", "sine"}));
}

TEST(AudioRecorderRulesTest, SampleRateDetection)
{
    // A default-constructed format has no usable rate; it stands for an entry the system lists
    // without describing it.
    const QAudioFormat none;
    const struct {
        const char* label;
        CaptureDevice device;
        double rate;
        int fileRate; // for a device that records M4A
    } cases[] = {
        {"first format of at least 16 kHz", device("u", "USB Mic", {format(8000, 1), format(48000, 2), format(44100, 1)}), 48000, 48000},
        {"exactly 16 kHz", device("u", "USB Mic", {format(16000, 1)}), 16000, 44100},
        {"44.1 kHz stays", device("u", "USB Mic", {format(44100, 1)}), 44100, 44100},
        {"96 kHz records at 48 kHz", device("u", "USB Mic", {format(96000, 1)}), 96000, 48000},
        {"formats without a description are passed over", device("u", "USB Mic", {none, format(22050, 1)}), 22050, 44100},
        {"all slow: Bluetooth gets 16 kHz", device("h", "Headset", {format(8000, 1)}), 16000, 44100},
        {"all slow: others get 44.1 kHz", device("u", "USB Mic", {format(8000, 1)}), 44100, 44100},
        {"no formats at all", device("u", "USB Mic"), 44100, 44100},
    };
    for (const auto& c : cases) {
        // The detected rate is fed into the file rate, so each row checks both steps. In the first
        // row 8000 is below the 16 kHz floor, 48000 is taken, and the later 44100 is never
        // considered. File rates stay between 44.1 and 48 kHz: 16000 becomes 44100 and 96000
        // becomes 48000.
        const double rate = AudioRecorderService::detectSampleRate(c.device);
        EXPECT_EQ(rate, c.rate) << c.label;
        EXPECT_EQ(AudioRecorderService::outputSampleRate(rate), c.fileRate) << c.label;
    }

    // Begins after the table so that only this one detection is captured. The format is logged
    // even though its 8000 Hz is then rejected in favour of the Bluetooth rate.
    LogCapture log;
    AudioRecorderService::detectSampleRate(device("h", "Headset", {format(8000, 2)}));
    EXPECT_EQ(log.withPrefix("[AudioRecorder]"), QStringList({"[AudioRecorder] Device format: 8000.0Hz, 2 ch",
                                                              "[AudioRecorder] Bluetooth device detected, using 16000Hz"}));
}

// `samples` repeated `repeat` times, as the raw bytes a capture buffer holds.
template <typename Sample>
QByteArray samples(std::initializer_list<Sample> values, int repeat = 1)
{
    QByteArray bytes;
    for (int i = 0; i < repeat; ++i) {
        // Copies each value in the machine's own byte order with no header between them, so two
        // 16-bit values repeated 256 times give 512 samples in 1024 bytes.
        for (Sample value : values)
            bytes.append(reinterpret_cast<const char*>(&value), sizeof value);
    }
    return bytes;
}

QByteArray int16Samples(std::initializer_list<qint16> values, int repeat = 1)
{
    // The parameter type settles the sample width. Calling the template directly with {0} would
    // deduce int and write four bytes per sample instead of two.
    return samples(values, repeat);
}

QByteArray floatSamples(std::initializer_list<float> values, int repeat = 1)
{
    return samples(values, repeat);
}

TEST(AudioRecorderRulesTest, AudioLevel)
{
    const QAudioFormat int16 = format(16000, 1, QAudioFormat::Int16);
    const QAudioFormat float32 = format(48000, 1, QAudioFormat::Float);
    const QAudioFormat stereoInt16 = format(44100, 2, QAudioFormat::Int16);
    const QAudioFormat noDescription;
    // Expected level for an rms of 0.0625: scaled by 8 that is 0.5, and 0.5 to the power 0.6 is
    // about 0.66. The 16-bit rows reach the same rms because 2048 / 32768 = 0.0625.
    const double half = std::pow(0.5, 0.6);
    const struct {
        const char* label;
        QByteArray bytes;
        QAudioFormat format;
        std::optional<double> level;
    } cases[] = {
        {"silence", int16Samples({0}, 512), int16, 0.0},
        {"full scale", int16Samples({-32768}, 512), int16, 1.0},
        {"rms 0.0625 (16-bit)", int16Samples({2048, -2048}, 256), int16, half},
        {"rms 0.0625 (float)", floatSamples({0.0625f, -0.0625f}, 256), float32, half},
        {"loud float is capped", floatSamples({0.9f}, 64), float32, 1.0},
        {"stereo 16-bit is read as 16-bit", int16Samples({2048}, 100), stereoInt16, half},
        {"no description: floats", floatSamples({0.0625f}, 8), noDescription, half},
        // Only the first 1024 samples count: a loud tail after them changes nothing.
        {"at most 1024 samples", int16Samples({0}, 1024) + int16Samples({32767}, 1024), int16, 0.0},
        {"one 16-bit sample", int16Samples({2048}), int16, half},
        {"too short for one sample", QByteArray(1, 'x'), int16, std::nullopt},
        {"too short for one float", QByteArray(3, 'x'), float32, std::nullopt},
        {"empty", QByteArray(), float32, std::nullopt},
    };
    for (const auto& c : cases) {
        const std::optional<float> level = AudioRecorderService::calculateAudioLevel(c.bytes.constData(), c.bytes.size(), c.format);
        // Stops the test on a mismatch, so that neither optional is dereferenced below while only
        // one of them holds a value.
        ASSERT_EQ(level.has_value(), c.level.has_value()) << c.label;
        if (level) {
            // The service returns a float while the table holds doubles, hence a tolerance rather
            // than equality.
            EXPECT_NEAR(*level, *c.level, 1e-4) << c.label;
        }
    }
    // Pins the helper value itself, so a slip in the formula above cannot quietly shift the rows
    // that use it.
    EXPECT_NEAR(half, 0.66, 0.005);

    // The four samples are enough for a level, so the missing result can only come from the
    // channel count of zero.
    QAudioFormat noChannels = int16;
    noChannels.setChannelCount(0);
    const QByteArray some = int16Samples({2048}, 4);
    EXPECT_FALSE(AudioRecorderService::calculateAudioLevel(some.constData(), some.size(), noChannels));
}

TEST(AudioRecorderRulesTest, ErrorTexts)
{
    using E = AudioRecorderService::RecordingError;
    // The texts are compared whole, so rewording one for the user means changing it here as well.
    EXPECT_EQ(AudioRecorderService::localizedDescription(E::PermissionNotRequested), "Microphone permission needed");
    EXPECT_EQ(AudioRecorderService::localizedDescription(E::NoPermission), "Microphone permission not granted");
    EXPECT_EQ(AudioRecorderService::localizedDescription(E::NoDeviceAvailable), "No microphone available");
    EXPECT_EQ(AudioRecorderService::localizedDescription(E::CannotConfigureSession), "Cannot configure audio capture");
}

} // namespace
