// Chunked read-aloud as a user meets it, against the local backend in its letter tone and the
// session's X server and sound server: the read hotkey to the first speech request, the silence
// heard where a pre-generated chunk follows the one before, how soon the next chunk is asked for
// and how long before its turn its audio is at hand, and cutting a megabyte of prose into chunks.
#include <QApplication>
#include <QClipboard>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QJsonArray>
#include <QFile>
#include <QTemporaryDir>
#include <QProcess>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <functional>
#include <X11/keysym.h>

#include "app/AppDelegate.h"
#include "app/AppServices.h"
#include "app/ReadAloudEffects.h"
#include "foundation/NotificationCenter.h"
#include "platform/XTestInjector.h"
#include "platform/linux/ClipboardPasteboard.h"
#include "platform/linux/SinkSpeechOutput.h"
#include "platform/linux/SoundEffectPlayer.h"
#include "platform/linux/XcbHotkeyRegistrar.h"
#include "services/InstantTTSService.h"
#include "support/BackendSpeech.h"
#include "support/FakeSpeechOutput.h"
#include "support/SinkRecorder.h"
#include "support/TemporarySettings.h"
#include "support/EventLoop.h"
#include "support/Samples.h"

namespace {

constexpr int rate = SinkRecorder::rate;

// Two sentences of three long words, all of `letter`: one chunk of 2.4 s of tone.
QString chunkOf(QChar letter)
{
    const QString word = QString(660, letter.toLower());
    const QString sentence = letter + word.mid(1) + u' ' + word + u' ' + word + u'.';
    return sentence + u' ' + sentence;
}

// The engine with its effects, speaking through the letter-tone backend to `reads`.
struct Reader {
    explicit Reader(SpeechOutput& reads) : reads(reads) {}

    std::unique_ptr<DevBackend> backend = letterToneBackend();
    BackendSpeech speech{*backend};
    TemporarySettings settings;
    InstantTTSService engine{&settings.settings};
    SpeechOutput& reads;
    FakeSpeechOutput previews;
    ReadAloudEffects effects{engine, reads, previews,
                             [this](QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> s) {
                                 return speech(text, voiceId, s);
                             }};
};

// Prose of `characters` characters: sentences of varied length, as a passage a user selects.
QString passage(qsizetype characters)
{
    const QString sentences = QStringLiteral(
        "The river ran slowly past the old mill, and nobody in the village remembered when it had last stopped. "
        "Why would it? Every morning the baker opened his shutters and looked at the water. ");
    return sentences.repeated(int(characters / sentences.size()) + 1).left(characters);
}

// xterm at the top left in front, showing `text` in lines of its whole width, all of it
// selected by a double click (its double click set to select everything): the terminal owns
// PRIMARY, as where a user has selected a passage and presses the read hotkey.
class TerminalSelection {
public:
    explicit TerminalSelection(const QString& text)
    {
        QFile file(m_folder.filePath(QStringLiteral("passage")));
        if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0)
            return;
        file.close();
        constexpr qsizetype columns = 150;
        const qsizetype rows = (text.size() + columns - 1) / columns;
        m_terminal.setStandardErrorFile(QProcess::nullDevice());
        m_terminal.start(QStringLiteral("xterm"),
                         {"-geometry", QStringLiteral("%1x%2+0+0").arg(columns).arg(rows), "-xrm", "*on2Clicks: all", "-e",
                          "sh", "-c", QStringLiteral("cat '%1'; exec sleep 3600").arg(file.fileName())});
        QProcess search;
        search.start(QStringLiteral("xdotool"), {"search", "--sync", "--pid", QString::number(m_terminal.processId())});
        if (!search.waitForFinished(10000))
            return;
        const QString window = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n').value(0);
        // No window manager runs in the session: the keyboard focus is set as one would set it.
        if (QProcess::execute(QStringLiteral("xdotool"), {"windowfocus", "--sync", window}) != 0)
            return;
        XTestInjector pointer;
        pointer.click(40, 9, 60);
        pointer.click(40, 9, 60);
        m_ready = true;
    }
    ~TerminalSelection()
    {
        m_terminal.kill();
        m_terminal.waitForFinished();
    }
    bool isReady() const { return m_ready; }

private:
    QTemporaryDir m_folder;
    QProcess m_terminal;
    bool m_ready = false;
};

// Super+Shift+E held as a person holds it while a terminal in front has a selection of
// state.range(0) characters, to the first speech request's arrival at the local backend; the
// clocks are the same machine's.
void BM_ReadHotkeyToFirstSpeechRequest(benchmark::State& state)
{
    // Nothing leaves the machine: the shared services point at a closed port.
    for (const char* service : {"KELVORA_API_URL", "KELVORA_AUTH_URL", "KELVORA_ANALYTICS_URL"})
        qputenv(service, "http://127.0.0.1:9");
    SinkRecorder sink(QStringLiteral("kelvora_bench_hotkey"));
    SinkSpeechOutput output(sink.device());
    Reader reader(output);
    if (!reader.speech.isSignedIn()) {
        state.SkipWithError("the local backend did not start");
        return;
    }
    AppServices services = AppServices::shared();
    services.readAloud = [&]() -> InstantTTSService& { return reader.engine; };
    ClipboardPasteboard pasteboard;
    XcbHotkeyRegistrar hotkeys;
    SoundEffectPlayer sounds;
    NotificationCenter center;
    AppDelegate delegate(Desktop{pasteboard, hotkeys, sounds}, center, services);
    delegate.observeReadSelectedText();
    delegate.setupGlobalHotkeys();
    const QString selection = passage(state.range(0));
    TerminalSelection terminal(selection);
    if (!terminal.isReady()) {
        state.SkipWithError("needs the session's X server and xterm");
        return;
    }

    // What the engine was given to read (a short read may be over before the keys are up).
    QString read;
    QObject::connect(&reader.engine, &InstantTTSService::currentTextChanged, [&] {
        if (!reader.engine.currentTextOrEmpty().isEmpty())
            read = reader.engine.currentTextOrEmpty();
    });
    std::vector<double> samples;
    for (auto _ : state) {
        read.clear();
        const qsizetype before = reader.backend->journal("/api/tts/instant").size();
        const qint64 pressedMs = QDateTime::currentMSecsSinceEpoch();
        bool asked = false;
        {
            HeldKeys person({XK_Super_L, XK_Shift_L, XK_e}, 150);
            asked = runUntil([&] { return reader.engine.isSpeaking(); });
        }
        const QJsonArray requests = reader.backend->journal("/api/tts/instant");
        // The terminal leaves out the blank at the selection's end.
        if (!asked || requests.size() <= before || read != selection.trimmed()) {
            state.SkipWithError("the hotkey did not read the selection");
            return;
        }
        const double ms = double(requests[before]["receivedMs"].toInteger() - pressedMs);
        state.SetIterationTime(std::max(ms, 0.0) / 1000.0);
        samples.push_back(ms);
        reader.engine.stop();
        runUntil([&] { return !reader.engine.isSpeaking(); });
    }
    delegate.unregisterGlobalHotkeys();
    state.counters["median_ms"] = percentile(samples, 0.5);
    state.counters["p95_ms"] = percentile(samples, 0.95);
}
BENCHMARK(BM_ReadHotkeyToFirstSpeechRequest)->ArgName("characters")->Arg(52)->Arg(9300)->UseManualTime()
    ->Unit(benchmark::kMillisecond)->Iterations(20);

// A three-chunk read recorded from a null sink's monitor: the silence inside the read (between its
// first and last sound, in 5 ms blocks) is what the two junctions left; how soon after each
// chunk's start the next one was asked for; and how long before its turn the next chunk's audio
// was fetched.
void BM_PreGeneratedChunkJunction(benchmark::State& state)
{
    SinkRecorder recorder(QStringLiteral("kelvora_bench_junction"));
    SinkSpeechOutput output(recorder.device());
    Reader reader(output);
    if (!reader.speech.isSignedIn()) {
        state.SkipWithError("the local backend did not start");
        return;
    }
    QList<qint64> chunkStartedMs;
    QObject::connect(&reader.engine, &InstantTTSService::currentChunkChanged, [&] {
        if (reader.engine.currentChunk() > 0)
            chunkStartedMs.append(QDateTime::currentMSecsSinceEpoch());
    });
    const QString text = chunkOf(u'A') + u' ' + chunkOf(u'B') + u' ' + chunkOf(u'C');
    std::vector<double> silences, requestLeads, readyMargins;
    recorder.recordMore(1000);
    for (auto _ : state) {
        chunkStartedMs.clear();
        const qint64 journalFrom = reader.backend->journal().size();
        const qint64 from = recorder.length();
        reader.engine.speak(text);
        bool finished = false;
        const auto done = QObject::connect(&reader.engine, &InstantTTSService::isSpeakingChanged, [&] {
            finished |= !reader.engine.isSpeaking() && reader.engine.currentChunk() == 3;
        });
        runUntil([&] { return finished; }, 30000);
        QObject::disconnect(done);
        recorder.recordMore(500);
        if (!finished || reader.engine.error() || chunkStartedMs.size() != 3) {
            state.SkipWithError("the read did not end well");
            return;
        }
        // Silence between the first and the last loud 5 ms block.
        const std::vector<qint16>& samples = recorder.samples();
        const qint64 block = rate / 200;
        qint64 first = -1, last = -1, quiet = 0;
        std::vector<bool> loud;
        for (qint64 at = from; at + block <= qint64(samples.size()); at += block) {
            double sum = 0;
            for (qint64 i = at; i < at + block; ++i)
                sum += double(samples[size_t(i)]) * samples[size_t(i)];
            loud.push_back(std::sqrt(sum / double(block)) > 1000);
        }
        for (qsizetype i = 0; i < qsizetype(loud.size()); ++i)
            if (loud[size_t(i)]) {
                if (first < 0)
                    first = i;
                last = i;
            }
        for (qint64 i = first; first >= 0 && i <= last; ++i)
            quiet += loud[size_t(i)] ? 0 : 1;
        const double silenceMs = double(quiet) * 5;
        silences.push_back(silenceMs);
        state.SetIterationTime(silenceMs / 1000.0);

        // The requests and fetches of this read, in order: speech 1, media 1, speech 2, media 2, ...
        QList<qint64> speechMs, mediaMs;
        const QJsonArray entries = reader.backend->journal();
        for (qsizetype i = journalFrom; i < entries.size(); ++i) {
            const QString path = entries[i]["path"].toString();
            if (path == QLatin1String("/api/tts/instant"))
                speechMs.append(entries[i]["receivedMs"].toInteger());
            else if (path.startsWith(QLatin1String("/media/")))
                mediaMs.append(entries[i]["receivedMs"].toInteger());
        }
        for (int chunk = 0; chunk < 2 && speechMs.size() == 3 && mediaMs.size() == 3; ++chunk) {
            requestLeads.push_back(double(speechMs[chunk + 1] - chunkStartedMs[chunk]));
            readyMargins.push_back(double(chunkStartedMs[chunk + 1] - mediaMs[chunk + 1]));
        }
    }
    state.counters["junction_silence_max_ms"] = percentile(silences, 1.0);
    state.counters["next_request_after_start_max_ms"] = percentile(requestLeads, 1.0);
    state.counters["next_audio_fetched_before_turn_min_ms"] = readyMargins.empty() ? 0 : *std::min_element(readyMargins.begin(), readyMargins.end());
}
BENCHMARK(BM_PreGeneratedChunkJunction)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// A megabyte of prose: sentences of varied length, some closed by "?" or "!", paragraphs apart.
void BM_SplitAMegabyteOfProse(benchmark::State& state)
{
    const QStringList sentences = {
        QStringLiteral("The river ran slowly past the old mill, and nobody in the village remembered when it had last stopped."),
        QStringLiteral("Why would it?"),
        QStringLiteral("Every morning the baker opened his shutters, looked at the water and said the same thing to his cat!"),
        QStringLiteral("Short ones too."),
        QStringLiteral("In the afternoons children threw stones from the bridge, counting the rings until the current smoothed them away again.\n\n"),
    };
    QString prose;
    for (int i = 0; prose.size() < 1024 * 1024; ++i)
        prose += sentences[i % sentences.size()] + u' ';
    qsizetype chunks = 0;
    for (auto _ : state) {
        const QStringList split = InstantTTSService::splitIntoChunks(prose);
        chunks = split.size();
        benchmark::DoNotOptimize(split);
    }
    state.counters["chunks"] = double(chunks);
}
BENCHMARK(BM_SplitAMegabyteOfProse)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace
