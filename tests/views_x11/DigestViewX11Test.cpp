// The Digests page on the X server, clicked through XTest as a user would, over the real digest
// service in a temporary data folder, real read-aloud to a null sink of the test session's sound
// server, and the local backend's speech (its tone: 400 ms a word) and media.
#include <QAccessible>
#include <QDir>
#include <QGuiApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>
#include <X11/keysym.h>
#include <gtest/gtest.h>
#include <memory>
#include <xcb/xtest.h>

#include "app/ReadAloudEffects.h"
#include "foundation/NotificationCenter.h"
#include "foundation/Paths.h"
#include "foundation/ScopedXdgHome.h"
#include "platform/linux/SinkSpeechOutput.h"
#include "platform/XTestInjector.h"
#include "platform/linux/XcbConnection.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "services/DigestService.h"
#include "services/InstantTTSService.h"
#include "support/BackendSpeech.h"
#include "support/FakeActivationSource.h"
#include "support/FocusRings.h"
#include "support/KeyStrokes.h"
#include "support/OfflineAPI.h"
#include "support/QuickWindowHost.h"
#include "support/ScreenCapture.h"
#include "support/SinkRecorder.h"
#include "support/StoredDigests.h"
#include "support/TemporarySettings.h"
#include "views/SheetHost.h"
#include "views/digests/DigestView.h"

namespace {

const QString speechPath = QStringLiteral("/api/tts/instant");

QString words(int count)
{
    QStringList list;
    for (int i = 0; i < count; ++i)
        list.append(QStringLiteral("word"));
    return list.join(u' ');
}

std::unique_ptr<DevBackend> toneBackend()
{
    qputenv("KELVORA_DEVBACKEND_ESPEAK", "/nonexistent/espeak-ng");
    auto backend = std::make_unique<DevBackend>();
    qunsetenv("KELVORA_DEVBACKEND_ESPEAK");
    return backend;
}

class DigestViewX11Test : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sink.isReady());
        ASSERT_TRUE(speech.isSignedIn());
        host = std::make_unique<QuickWindowHost>(QStringLiteral("views/digests/DigestView.qml"),
                                                 QVariantMap{{"viewModel", QVariant::fromValue(&view)}}, QSize(700, 560));
        ASSERT_TRUE(host->root()) << host->error.toStdString();
        host->root()->setHeight(560);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host->window, 10000));
    }
    void TearDown() override { engine.stop(); }

    // A digest whose audio is `count` words of the backend's speech.
    StoredDigest spoken(const QString& id, int count, qint64 ageSeconds)
    {
        return {id, QDateTime::currentDateTimeUtc().addSecs(-ageSeconds), speech.speechOf(words(count)).toString()};
    }
    DigestRow* row(const QString& id) const
    {
        for (DigestRow* candidate : view.rows()) {
            if (candidate->digestId() == id)
                return candidate;
        }
        return nullptr;
    }
    QQuickItem* item(const QString& name) const { return host->find(name); }
    QPoint screenPoint(QQuickItem* target) const
    {
        return target->window()->mapToGlobal(target->mapToScene(QPointF(target->width() / 2, target->height() / 2)).toPoint());
    }
    // The item named `name` in the create sheet's window, once that window shows.
    QQuickItem* sheetItem(const QString& name) const
    {
        auto* sheetHost = host->root()->findChild<SheetHost*>(QStringLiteral("createDigestSheetHost"));
        QQuickWindow* window = sheetHost ? sheetHost->window() : nullptr;
        if (!window || !window->isExposed())
            return nullptr;
        return QuickWindowHost::find(window->contentItem(), name);
    }
    void moveTo(QPoint at)
    {
        xcb_test_fake_input(pointer.get(), XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, pointer.root(), qint16(at.x()),
                            qint16(at.y()), 0);
        pointer.sync();
    }
    // A click as a user makes it: move there, press, hold a moment, release.
    bool click(const QString& name, uint8_t button = 1) { return click(item(name), button); }
    bool click(QQuickItem* target, uint8_t button = 1)
    {
        if (!target || !target->isVisible())
            return false;
        moveTo(screenPoint(target));
        xcb_test_fake_input(pointer.get(), XCB_BUTTON_PRESS, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        pointer.sync();
        QTest::qWait(120);
        xcb_test_fake_input(pointer.get(), XCB_BUTTON_RELEASE, button, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        pointer.sync();
        return true;
    }
    bool clickPlay(const QString& id) { return click(QStringLiteral("playButton_") + id); }
    bool waitFor(const std::function<bool()>& condition, int ms = 15000) { return QTest::qWaitFor(condition, ms); }
    QString mediaPath(const QString& id) const { return QUrl(row(id)->digest().audioURL.value_or(QString())).path(); }
    qsizetype fetches(const QString& id) { return backend->journal(mediaPath(id)).size(); }
    // How often read-aloud was told to play the digest's audio from its start.
    qsizetype starts(const QString& id) const
    {
        const QUrl audio(row(id)->digest().audioURL.value_or(QString()));
        return std::count_if(playRequests.begin(), playRequests.end(),
                             [&](const QList<QVariant>& call) { return call.first().toUrl() == audio; });
    }
    bool plays(const QString& id) const
    {
        return engine.isSpeaking() && !engine.isPaused() &&
               engine.currentAudioUrl() == QUrl(row(id)->digest().audioURL.value_or(QString()));
    }
    QString shownSymbol(const QString& id) const
    {
        QQuickItem* button = host->find(QStringLiteral("playButton_") + id);
        QQuickItem* symbol = button ? button->findChild<QQuickItem*>(QStringLiteral("playSymbol")) : nullptr;
        return symbol ? symbol->property("symbol").toString() : QString();
    }
    // What a screen reader says of the play button: what a press does now, then the digest.
    std::string buttonAction(const QString& id) const
    {
        QQuickItem* button = host->find(QStringLiteral("playButton_") + id);
        QAccessibleInterface* accessible = button ? QAccessible::queryAccessibleInterface(button) : nullptr;
        return accessible ? accessible->text(QAccessible::Name).section(u' ', 0, 0).toStdString() : std::string();
    }
    QStringList rowIds() const
    {
        QStringList ids;
        for (DigestRow* candidate : view.rows())
            ids.append(candidate->digestId());
        return ids;
    }
    QString fileOf(const QString& id) const { return service.digestsDirectory() + u'/' + id + QStringLiteral(".json"); }

    ScopedXdgHome home;
    std::unique_ptr<DevBackend> backend = toneBackend();
    BackendSpeech speech{*backend};
    SinkRecorder sink{QStringLiteral("kelvora_digests_%1").arg(QCoreApplication::applicationPid())};
    SinkSpeechOutput reads{sink.device()};
    SinkSpeechOutput previews{sink.device()};
    TemporarySettings local;
    InstantTTSService engine{&local.settings};
    ReadAloudEffects effects{engine, reads, previews,
                             [this](QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> settings) {
                                 return speech(text, voiceId, settings);
                             }};
    NotificationCenter center;
    OfflineAPI offline{center};
    AutoTaggingService tagger;
    FakeActivationSource activation;
    ContentStore store{offline.api, tagger, &activation};
    DigestService service{Paths::applicationSupport(),
                          [this](QString text, std::optional<QString> voiceId, std::optional<VoiceSettings> settings) {
                              return speech(text, voiceId, settings);
                          },
                          local.settings, tagger, engine};
    DigestView view{service, engine, store, Scheduler::shared()};
    XcbConnection pointer;
    std::unique_ptr<QuickWindowHost> host;
    QSignalSpy playRequests{&engine, &InstantTTSService::playRequested};
};

TEST_F(DigestViewX11Test, ARowPlaysPausesAndResumesItsDigestAndOnlyItsOwnAudioCountsAsPlaying)
{
    storeDigests(service, {spoken("a", 8, 60), spoken("b", 30, 120)});
    ASSERT_TRUE(waitFor([&] { return item("playButton_a") && item("playButton_b"); }));
    EXPECT_EQ(shownSymbol("a"), "play.fill");
    EXPECT_EQ(buttonAction("a"), "Play");

    ASSERT_TRUE(clickPlay("a"));
    ASSERT_TRUE(waitFor([&] { return fetches("a") > 0 && plays("a"); }));
    EXPECT_EQ(starts("a"), 1);
    EXPECT_TRUE(row("a")->isPlaying());
    EXPECT_TRUE(waitFor([&] { return shownSymbol("a") == "pause.fill"; }));
    EXPECT_EQ(buttonAction("a"), "Pause");

    ASSERT_TRUE(clickPlay("a"));
    ASSERT_TRUE(waitFor([&] { return engine.isPaused(); }));
    EXPECT_TRUE(row("a")->isPlaying()); // a paused digest resumes from its button
    EXPECT_EQ(buttonAction("a"), "Resume");
    ASSERT_TRUE(clickPlay("a"));
    ASSERT_TRUE(waitFor([&] { return plays("a"); }));
    EXPECT_EQ(starts("a"), 1);
    EXPECT_EQ(buttonAction("a"), "Pause");
    EXPECT_EQ(buttonAction("b"), "Play");

    // Another row starts its own digest from the start.
    ASSERT_TRUE(clickPlay("b"));
    ASSERT_TRUE(waitFor([&] { return plays("b") && fetches("b") > 0; }));
    EXPECT_EQ(starts("b"), 1);
    EXPECT_TRUE(row("b")->isPlaying());
    EXPECT_FALSE(row("a")->isPlaying());
    EXPECT_TRUE(waitFor([&] { return shownSymbol("a") == "play.fill" && shownSymbol("b") == "pause.fill"; }));

    // Read-aloud stopped: nothing counts as playing, and b's button starts b again.
    engine.stop();
    EXPECT_FALSE(row("b")->isPlaying());
    EXPECT_TRUE(waitFor([&] { return shownSymbol("b") == "play.fill"; }));
    ASSERT_TRUE(clickPlay("b"));
    ASSERT_TRUE(waitFor([&] { return plays("b"); }));
    EXPECT_EQ(starts("b"), 2);

    // Another audio through read-aloud: the current digest b no longer counts as playing, and
    // its button starts b rather than pausing that other audio.
    const QUrl other = speech.speechOf(words(20));
    engine.playAudio(other);
    EXPECT_FALSE(row("b")->isPlaying());
    EXPECT_TRUE(waitFor([&] { return shownSymbol("b") == "play.fill"; }));
    ASSERT_TRUE(clickPlay("b"));
    ASSERT_TRUE(waitFor([&] { return plays("b"); }));
    EXPECT_EQ(starts("b"), 3);

    ASSERT_TRUE(clickPlay("a"));
    ASSERT_TRUE(waitFor([&] { return plays("a"); }));
    EXPECT_EQ(starts("a"), 2);
    EXPECT_FALSE(row("b")->isPlaying());

    // The end of a: its row shows play again.
    ASSERT_TRUE(waitFor([&] { return !engine.isSpeaking(); }, 20000));
    EXPECT_FALSE(row("a")->isPlaying());
    EXPECT_TRUE(waitFor([&] { return shownSymbol("a") == "play.fill"; }));
}

TEST_F(DigestViewX11Test, TheEmptyStateTheGenerationAndDeletingRows)
{
    ASSERT_TRUE(waitFor([&] { return item("emptyState") && item("emptyState")->isVisible(); }));
    // Its button is shown disabled: a click sends nothing.
    ASSERT_TRUE(click(QStringLiteral("createDailyBriefingButton")));
    QTest::qWait(200);
    EXPECT_TRUE(backend->journal(speechPath).isEmpty());
    EXPECT_FALSE(service.isGenerating());
    EXPECT_FALSE(item("createMenuButton")->isEnabled());

    storeDigests(service, {spoken("old", 20, 7200), spoken("older", 20, 86400)});
    ContentItem today;
    today.id = QStringLiteral("today");
    today.title = QStringLiteral("Today's item");
    today.cleanText = QStringLiteral("Something happened today. It was short.");
    today.createdAt = QDateTime::currentDateTimeUtc().toString(Qt::ISODate);
    store.addContent(today);
    ASSERT_TRUE(waitFor([&] { return item("digestList")->isVisible(); }));

    backend->script({{"method", "POST"}, {"path", speechPath}, {"delayMs", 1500}});
    view.startDailyBriefing();
    EXPECT_TRUE(waitFor([&] { return item("generatingView")->isVisible() && !item("digestList")->isVisible(); }));
    EXPECT_EQ(item("generationPercentage")->property("text").toString(), "20%");
    ASSERT_TRUE(waitFor([&] { return item("digestList")->isVisible() && view.rows().size() == 3; }));
    const QString made = view.rows().first()->digestId();
    EXPECT_TRUE(view.rows().first()->name().startsWith("Daily Digest - "));
    EXPECT_EQ(rowIds().mid(1), QStringList({"old", "older"}));

    // The trash follows the pointer.
    const QString trash = QStringLiteral("deleteButton_old");
    EXPECT_FALSE(item(trash)->isVisible());
    moveTo(screenPoint(item(QStringLiteral("digestRow_old"))));
    ASSERT_TRUE(waitFor([&] { return item(trash)->isVisible(); }));
    moveTo(screenPoint(item(QStringLiteral("betaBanner"))));
    ASSERT_TRUE(waitFor([&] { return !item(trash)->isVisible(); }));

    // The trash deletes at once, without asking.
    moveTo(screenPoint(item(QStringLiteral("digestRow_old"))));
    ASSERT_TRUE(waitFor([&] { return item(trash)->isVisible(); }));
    ASSERT_TRUE(click(trash));
    ASSERT_TRUE(waitFor([&] { return rowIds() == QStringList({made, "older"}); }));
    EXPECT_FALSE(QFile::exists(fileOf("old")));

    // The digest that plays, deleted through the context menu's "Delete": its row goes, its
    // audio goes on, and no row counts as playing.
    ASSERT_TRUE(clickPlay(made));
    ASSERT_TRUE(waitFor([&] { return row(made) && row(made)->isPlaying(); })) << rowIds().join(' ').toStdString();
    const QUrl playing = engine.currentAudioUrlOrEmpty();
    ASSERT_TRUE(click(QStringLiteral("digestRow_") + made, 3));
    ASSERT_TRUE(waitFor([&] { return item("contextDelete") && item("contextDelete")->isVisible(); }));
    ASSERT_TRUE(click(QStringLiteral("contextDelete")));
    ASSERT_TRUE(waitFor([&] { return rowIds() == QStringList({"older"}); }));
    EXPECT_FALSE(QFile::exists(fileOf(made)));
    EXPECT_TRUE(QFile::exists(fileOf("older")));
    EXPECT_TRUE(engine.isSpeaking());
    EXPECT_EQ(engine.currentAudioUrlOrEmpty(), playing);
    EXPECT_FALSE(row("older")->isPlaying());
}

// No address, a text that is no address, and audio the backend does not have: the first two
// do nothing, the third ends in read-aloud's error; every row keeps showing play.
TEST_F(DigestViewX11Test, ADigestWithoutPlayableAudioKeepsShowingPlay)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QString missing = backend->baseUrl().toString() + QStringLiteral("/media/missing.wav");
    storeDigests(service, {{"none", now.addSecs(-60)}, {"text", now.addSecs(-120), "not an address"},
                           {"gone", now.addSecs(-180), missing}});
    ASSERT_TRUE(waitFor([&] { return item("playButton_none") && item("playButton_gone"); }));

    ASSERT_TRUE(clickPlay("none"));
    ASSERT_TRUE(clickPlay("text"));
    ASSERT_TRUE(clickPlay("gone"));
    ASSERT_TRUE(waitFor([&] { return !playRequests.isEmpty(); }));
    // The clicks are handled in order: only the last asked for anything.
    EXPECT_EQ(playRequests.size(), 1);
    EXPECT_EQ(playRequests.first().first().toUrl(), QUrl(missing));
    ASSERT_TRUE(waitFor([&] { return engine.error().has_value() && !engine.isSpeaking(); }));
    for (const char* id : {"none", "text", "gone"}) {
        EXPECT_FALSE(row(id)->isPlaying()) << id;
        EXPECT_EQ(shownSymbol(id), "play.fill") << id;
    }
}

// A real click on a play button, of the first row or another, leaves no focus ring; Tab still
// brings one.
TEST_F(DigestViewX11Test, AClickOnAPlayButtonLeavesNoFocusRingWhileTabShowsOne)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    storeDigests(service, {{"first", now.addSecs(-60)}, {"second", now.addSecs(-120)}, {"third", now.addSecs(-180)}});
    ASSERT_TRUE(waitFor([&] { return item("playButton_first") && item("playButton_third"); }));
    host->window.requestActivate();
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == &host->window; }));
    for (const char* id : {"second", "first", "third"}) {
        QQuickItem* button = item(QStringLiteral("playButton_") + id);
        ASSERT_TRUE(click(button));
        ASSERT_TRUE(waitFor([&] { return button->hasActiveFocus(); })) << id;
        EXPECT_TRUE(shownFocusRings(host->root()).isEmpty())
            << "after a click on " << id << ", a ring on "
            << qPrintable(shownFocusRings(host->root()).value(0)->parentItem()->objectName());
    }
    XTestInjector keys;
    keys.hold({XK_Tab}, 120);
    EXPECT_TRUE(waitFor([&] { return shownFocusRings(host->root()).size() == 1; })) << "Tab shows one";
}

// Tab brings the ring to a digest row: it stands clear of the row's play button and its date,
// in both appearances.
TEST_F(DigestViewX11Test, TheRowRingStandsClearOfThePlayButtonAndTheDate)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    storeDigests(service, {{"first", now.addSecs(-60)}, {"second", now.addSecs(-120)}});
    ASSERT_TRUE(waitFor([&] { return item("playButton_first") && item("playButton_second"); }));
    host->window.requestActivate();
    ASSERT_TRUE(waitFor([&] { return QGuiApplication::focusWindow() == &host->window; }));
    KeyStrokes hand;
    QQuickItem* list = item("digestList");
    ASSERT_TRUE(hand.tabTo(list));
    const QList<QQuickItem*> rings = shownFocusRings(list);
    ASSERT_EQ(rings.size(), 1);
    EXPECT_GE(ringRoom(rings.first()), 3);
    ScreenCapture::keepBoth(host->window, "digest-row-ring");
    AppSettings::shared().setThemeMode(ThemeMode::System);
}

// The custom sheet, opened from code as the disabled menu would: Create closes it once the digest
// is made, Cancel closes it at once; either way the page's flag goes back.
TEST_F(DigestViewX11Test, TheCreateSheetOpensOverThePageAndClosesByItsButtons)
{
    ContentItem article;
    article.id = QStringLiteral("one");
    article.title = QStringLiteral("One article");
    article.cleanText = QStringLiteral("A short text to speak. It ends here.");
    store.addContent(article);

    view.setShowCreateSheet(true);
    ASSERT_TRUE(waitFor([&] { return sheetItem("createButton") && sheetItem("createButton")->isEnabled(); }));
    ASSERT_TRUE(click(sheetItem("createButton")));
    ASSERT_TRUE(waitFor([&] { return !view.showCreateSheet() && view.rows().size() == 1; }));
    EXPECT_EQ(view.rows().first()->digest().itemIds, QStringList({"one"}));

    view.setShowCreateSheet(true);
    ASSERT_TRUE(waitFor([&] { return sheetItem("cancelButton") != nullptr; }));
    ASSERT_TRUE(click(sheetItem("cancelButton")));
    ASSERT_TRUE(waitFor([&] { return !view.showCreateSheet(); }));
    EXPECT_EQ(backend->journal(speechPath).size(), 1);
}

} // namespace
