/*
 * Follows a voice preview from a click on the page to the sound it makes. The click reaches the
 * preview service, the effects send the request to the backend, and the reply is played into a
 * sink whose samples are recorded. Tests judge a preview from three sides: the backend's journal
 * of requests, the playing state of the service and page, and the recorded sound. Network and
 * audio run in real time, so the tests wait with time limits for a state to be reached.
 */
#include <QCoreApplication>
#include <QJsonDocument>
#include <QQuickItem>
#include <gtest/gtest.h>

#include "app/ReadAloudEffects.h"
#include "platform/linux/SinkSpeechOutput.h"
#include "services/InstantTTSService.h"
#include "support/BackendSpeech.h"
#include "support/QuickWindowHost.h"
#include "support/SinkRecorder.h"
#include "support/SoundAnalysis.h"
#include "support/TemporarySettings.h"
#include "views/SheetHost.h"
#include "views/settings/SystemSettingsView.h"

namespace {

using SoundAnalysis::sounding;

// The scripted replies and the journal lookups both go by this path, so a held-back reply and the
// request read later belong to the same endpoint.
const QString speechPath = QStringLiteral("/api/tts/instant");

// The System page over the read-aloud engine as the program wires it: speech from the local
// backend, previews played into a null sink of their own that the test records.
class SystemSettingsPreviewTest : public ::testing::Test {
protected:
    // The sink and the sign-in are checked before the window is built. A failed ASSERT here makes
    // the test framework skip the test body, so a missing sink is reported as such and not as
    // silence.
    void SetUp() override
    {
        ASSERT_TRUE(previewSink.isReady());
        ASSERT_TRUE(speech.isSignedIn());
        host = std::make_unique<QuickWindowHost>(QStringLiteral("views/settings/SystemSettingsView.qml"),
                                                 QVariantMap{{"viewModel", QVariant::fromValue(&model)}}, QSize(560, 1300));
        ASSERT_TRUE(host->root()) << host->error.toStdString();
        host->root()->setHeight(1300);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host->window));
    }
    // The page goes first, while the model and the services behind it still exist. After a failed
    // SetUp the pointer may be empty, and resetting it then does nothing.
    void TearDown() override { host.reset(); }

    // Gives an empty object when the journal has no entry at `index`, so a request that was never
    // sent shows up as a failed comparison and not as a read past the end.
    QJsonObject speechBody(int index)
    {
        const QJsonArray entries = backend->journal(speechPath);
        return index < entries.size()
                   ? QJsonDocument::fromJson(entries.at(index)["body"].toString().toUtf8()).object()
                   : QJsonObject();
    }
    // The stop symbol is drawn as a square.
    bool rowShowsStop() const
    {
        return host->find(QStringLiteral("rowPreviewIcon"))->property("source").toString().contains("square");
    }
    SheetHost* sheetHost() const { return host->findObject<SheetHost>(QStringLiteral("voiceSheet")); }
    // Each name between slashes is looked up inside the item found before it. The rows share the
    // name of their preview button, so the row has to come first in the path. A missing window or
    // name yields null.
    QQuickItem* inSheet(const QString& path) const
    {
        QQuickItem* item = sheetHost()->window() ? sheetHost()->window()->contentItem() : nullptr;
        for (const QString& name : path.split(u'/'))
            item = item ? QuickWindowHost::find(item, name) : nullptr;
        return item;
    }
    void clickInSheet(const QString& path)
    {
        QQuickItem* item = inSheet(path);
        ASSERT_TRUE(item) << path.toStdString();
        // The sheet has a window of its own, so the centre of the item is mapped into that
        // window's scene and the click is sent there.
        QTest::mouseClick(sheetHost()->window(), Qt::LeftButton, {},
                          item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    void openSheet()
    {
        ASSERT_TRUE(host->click(QStringLiteral("changeVoiceButton")));
        // The window may not exist yet just after the click, so the wait checks for it before
        // asking whether it is exposed.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheetHost()->window() && sheetHost()->window()->isExposed(); }));
    }
    // Holds the next speech reply back for `ms`, then answers with real audio.
    void delayNextSpeech(int ms)
    {
        backend->script(QJsonObject{{"method", "POST"}, {"path", speechPath}, {"delayMs", ms}});
    }

    // The process id in the name keeps test programs that run at the same time from recording each
    // other's previews.
    SinkRecorder previewSink{QStringLiteral("kelvora_preview_%1").arg(QCoreApplication::applicationPid())};
    // From here on the order of the members matters, as later ones are built from earlier ones:
    // the speech from the backend, the effects from the service, both outputs and the speech, and
    // the model from the settings and the service.
    std::unique_ptr<DevBackend> backend = letterToneBackend();
    BackendSpeech speech{*backend};
    TemporarySettings local;
    InstantTTSService tts{&local.settings};
    // Ordinary reading aloud has an output separate from the previews. Only the one below is given
    // the recorded sink.
    SinkSpeechOutput reads;
    SinkSpeechOutput previews{previewSink.device()};
    ReadAloudEffects effects{tts, reads, previews,
                             [this](QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> settings) {
                                 return speech(text, voiceId, settings);
                             }};
    SystemSettingsView model{local.settings, tts};
    std::unique_ptr<QuickWindowHost> host;
};

TEST_F(SystemSettingsPreviewTest, RowPreviewAsksWithTheSettingsOfTheClickAndIsHeardToItsEnd)
{
    local.settings.setVoiceStability(0.35);
    local.settings.setVoiceSpeed(1.15);
    delayNextSpeech(600);

    ASSERT_TRUE(host->click(QStringLiteral("rowPreviewButton")));
    EXPECT_TRUE(rowShowsStop()) << "the stop state shows while the speech is still being made";
    // With no answer in yet, the stop state can only come from the click itself.
    EXPECT_EQ(speech.answered(), 0);

    // Sound is awaited before the end. The second wait alone would also be met by a preview that
    // ended without being heard.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sounding(previewSink.samples(), SinkRecorder::rate).isEmpty(); }, 15000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tts.isPreviewPlaying(); }, 30000));
    EXPECT_FALSE(rowShowsStop());
    EXPECT_FALSE(tts.error().has_value());

    ASSERT_EQ(backend->journal(speechPath).size(), 1);
    const QJsonObject body = speechBody(0);
    EXPECT_EQ(body["text"].toString(), SystemSettingsView::previewText);
    EXPECT_EQ(body["voiceId"].toString(), local.settings.preferredVoiceId());
    EXPECT_EQ(body["voiceSettings"].toObject(), VoiceSettings::fromSettings(local.settings).toJson());
    // The comparison above builds its expected side from the program's own conversion. The plain
    // numbers here would also catch a mistake that both sides share.
    EXPECT_EQ(body["voiceSettings"]["stability"].toDouble(), 0.35);
    EXPECT_EQ(body["voiceSettings"]["speed"].toDouble(), 1.15);
}

// The sheet is closed while the reply is held back: when it arrives, nothing sounds.
TEST_F(SystemSettingsPreviewTest, AReplyArrivingAfterTheSheetClosedPlaysNothing)
{
    // Scripted before the click that asks for speech. The delay has to outlast the closing of the
    // sheet, or the reply would not be a late one.
    delayNextSpeech(800);
    openSheet();
    const QString voice = VoiceOption::allVoices().at(2).id;
    clickInSheet("voiceOption_" + voice + "/previewButton");
    EXPECT_TRUE(inSheet("voiceOption_" + voice)->property("isPlaying").toBool());

    sheetHost()->window()->requestActivate();
    QTest::keyClick(sheetHost()->window(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheetHost()->isPresented(); }));
    // Silence means nothing until the reply has come, so its arrival is awaited first and more
    // sound is recorded after it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return speech.answered() == 1; }, 15000));
    ASSERT_TRUE(previewSink.recordMore(2000));

    EXPECT_TRUE(sounding(previewSink.samples(), SinkRecorder::rate).isEmpty());
    EXPECT_FALSE(tts.isPreviewPlaying());
    EXPECT_EQ(speechBody(0)["voiceId"].toString(), voice);
}

// A dead backend or a reply without audio: the button goes back to play, the page shows no
// message, and the engine keeps the error.
TEST_F(SystemSettingsPreviewTest, AFailedPreviewGoesBackToPlay)
{
    // The dead backend has to stay last: it is not started again, so a case after it would get no
    // scripted reply.
    const struct {
        const char* what;
        std::function<void(DevBackend&)> breakIt;
    } cases[] = {
        {"malformed reply",
         [](DevBackend& b) {
             // The status says success and only the body is wrong, with a number in place of the
             // audio, so the failure has to be noticed when the body is read.
             b.script(QJsonObject{{"method", "POST"}, {"path", speechPath}, {"status", 200},
                                  {"body", QJsonObject{{"audio", 42}}}});
         }},
        {"dead backend", [](DevBackend& b) { ASSERT_TRUE(b.stop()); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        c.breakIt(*backend);
        // The counter runs on through both cases, so each waits for one answer more than it found.
        // Requests that fail are counted too, otherwise the dead backend would never get past the
        // wait.
        const int before = speech.answered();
        ASSERT_TRUE(host->click(QStringLiteral("rowPreviewButton")));
        ASSERT_TRUE(QTest::qWaitFor([&] { return speech.answered() > before; }, 15000));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !rowShowsStop(); }, 5000));
        EXPECT_FALSE(tts.isPreviewPlaying());
        EXPECT_TRUE(tts.error().has_value());
    }
    EXPECT_TRUE(sounding(previewSink.samples(), SinkRecorder::rate).isEmpty());
}

// Fast clicks across the sheet's voices: only the last shows the stop state, and one preview sounds.
TEST_F(SystemSettingsPreviewTest, ManyFastClicksLeaveOnlyTheLastVoicePreviewing)
{
    openSheet();
    // The voices the sheet shows without scrolling.
    const QList<VoiceOption> voices = VoiceOption::allVoices().mid(0, 4);
    // A round ends on the fourth voice and the next begins on the first, so no voice is clicked
    // twice in a row and each click asks for a new preview.
    for (int round = 0; round < 3; ++round)
        for (const VoiceOption& voice : voices)
            clickInSheet("voiceOption_" + voice.id + "/previewButton");
    const QString last = voices.last().id;
    // Goes through all voices and not just the four clicked, so a stop state left on any other row
    // would be found as well.
    for (const VoiceOption& voice : VoiceOption::allVoices())
        EXPECT_EQ(inSheet("voiceOption_" + voice.id)->property("isPlaying").toBool(), voice.id == last) << voice.id.toStdString();

    // Three rounds of four voices make twelve requests. All twelve answers are awaited, so that
    // the eleven replaced previews have had their chance to sound.
    ASSERT_TRUE(QTest::qWaitFor([&] { return speech.answered() == 3 * int(voices.size()); }, 30000));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !tts.isPreviewPlaying(); }, 30000));
    EXPECT_EQ(sounding(previewSink.samples(), SinkRecorder::rate).size(), 1);
}

} // namespace
