/*
 * Checks that the System page stores exact values, shows what is stored and writes nothing
 * unasked. The first tests call the view model's rounding and label functions directly; the others
 * click, drag and press keys on the real page and compare the settings with what the page
 * displays. The page and the test share one settings object, so a change made on either side must
 * appear on the other. The preview service has nothing behind it to make speech: its requests end
 * in signal spies, and a test hands in a reply itself when it wants one.
 */
#include <QFile>
#include <QQuickItem>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "services/InstantTTSService.h"
#include "support/QuickWindowHost.h"
#include "support/TemporarySettings.h"
#include "views/SheetHost.h"
#include "theme/Theme.h"
#include "views/settings/SystemSettingsView.h"

namespace {

// Snapping has to give the very double that the decimal literal stands for. Adding steps in
// floating point leaves neighbours such as 0.85000000000000009, which would otherwise end up in
// the settings file.
TEST(SystemSettingsViewRules, SliderValuesSnapToDecimalSteps)
{
    struct Case {
        double value, lower, upper, step, expected;
    };
    // Two rows show the choice of step: 1.6 lies 1.4 steps of 0.25 above 1.25 and goes down to
    // 1.5, while 1.63 lies 1.52 steps above and goes up to 1.75. Values outside the range land on
    // its nearer end, as 9.0 does on 1.3.
    const Case cases[] = {
        {0.85000000000000009, 0.7, 1.3, 0.05, 0.85}, // what repeated arrow keys leave
        {1.0000000000000002, 0.7, 1.3, 0.05, 1.0},
        {0.79999999999999993, 0.7, 1.3, 0.05, 0.8}, // what a drag leaves
        {0.2, 0.7, 1.3, 0.05, 0.7},
        {9.0, 0.7, 1.3, 0.05, 1.3},
        {1.6, 1.25, 2.0, 0.25, 1.5},
        {1.63, 1.25, 2.0, 0.25, 1.75},
        {0.35000000000000003, 0.0, 1.0, 0.05, 0.35},
        {-0.4, 0.0, 1.0, 0.05, 0.0},
    };
    // EXPECT_EQ compares doubles without tolerance, so a result that is off in the last digit
    // fails.
    for (const Case& c : cases)
        EXPECT_EQ(SystemSettingsView::snapped(c.value, c.lower, c.upper, c.step), c.expected) << c.value;
}

TEST(SystemSettingsViewRules, LabelsRoundAsPrintfDoes)
{
    // Exact halves go to the even digit: 1.25 gives 1.2 and 1.75 gives 1.8. The double nearest to
    // 0.85 lies slightly below it, so it gives 0.8 and not 0.9. Negative numbers are shown as they
    // are.
    const std::pair<double, const char*> rates[] = {
        {1.25, "1.2x"}, {1.75, "1.8x"}, {0.75, "0.8x"}, {0.85, "0.8x"}, {1.0, "1.0x"}, {-3.0, "-3.0x"}};
    for (const auto& [value, text] : rates)
        EXPECT_EQ(SystemSettingsView::rateText(value), text) << value;
    // 0.005 is half a percent, a tie that goes to the even 0. Values outside 0 to 1 are not
    // clamped, so -2.0 reads -200%.
    const std::pair<double, const char*> percents[] = {
        {0.5, "50%"}, {0.75, "75%"}, {0.0, "0%"}, {1.0, "100%"}, {0.005, "0%"}, {0.55, "55%"}, {-2.0, "-200%"}};
    for (const auto& [value, text] : percents)
        EXPECT_EQ(SystemSettingsView::percentText(value), text) << value;
}

// The System page over a settings file of its own and a read-aloud service whose speech
// requests the test watches.
class SystemSettingsViewTest : public ::testing::Test {
protected:
    // One test also calls this by hand, after dropping the first page, to build a new page over
    // settings it has prepared.
    void SetUp() override
    {
        host = std::make_unique<QuickWindowHost>(
            QStringLiteral("views/settings/SystemSettingsView.qml"),
            QVariantMap{{"viewModel", QVariant::fromValue(&model)}}, QSize(560, 1300));
        ASSERT_TRUE(host->root()) << host->error.toStdString();
        host->root()->setHeight(1300);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host->window));
    }
    // The page is bound to the model, so it is destroyed while the fixture's members are all still
    // alive.
    void TearDown() override { host.reset(); }

    // Returns the raw bytes, so a comparison notices any rewrite that changes the file, even in a
    // key that no test looks at. A file that cannot be opened reads as empty.
    QByteArray settingsFile() const
    {
        QFile file(local.dir.filePath(QStringLiteral("defaults.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // A missing item gives a marker text and not an empty one, so it cannot be mistaken for a
    // label that is there but blank.
    QString text(const QString& name) const
    {
        QQuickItem* item = host->find(name);
        return item ? item->property("text").toString() : QStringLiteral("<missing>");
    }
    // The tests look for the group by name and reach the control inside through the group's
    // `slider` property. The result is null when the group is not on the page.
    QObject* slider(const QString& group) const
    {
        QQuickItem* item = host->find(group);
        return item ? item->property("slider").value<QObject*>() : nullptr;
    }
    // The label has the same name in each group, so the search starts at the group item and stays
    // inside it.
    QString groupValue(const QString& group) const
    {
        QQuickItem* item = host->find(group);
        auto* label = item ? item->findChild<QQuickItem*>(QStringLiteral("valueText")) : nullptr;
        return label ? label->property("text").toString() : QStringLiteral("<missing>");
    }
    // Presses and releases `key` on the focused slider, as arrow keys do.
    void stepSlider(QObject* control, Qt::Key key)
    {
        auto* item = qobject_cast<QQuickItem*>(control);
        // The key events are sent to the window, which hands them to the item with active focus.
        // Without this line they would go to whichever control had focus before.
        item->forceActiveFocus();
        QTest::keyPress(&host->window, key);
        QTest::keyRelease(&host->window, key);
    }
    SheetHost* sheetHost() const { return host->findObject<SheetHost>(QStringLiteral("voiceSheet")); }
    // `row/child` names an item inside a row.
    QQuickItem* inSheet(const QString& path) const
    {
        // Without a window the walk starts from null and stays null to the end, so callers get
        // null both for a closed sheet and for an unknown name.
        QQuickWindow* window = sheetHost()->window();
        QQuickItem* item = window ? window->contentItem() : nullptr;
        for (const QString& name : path.split(u'/'))
            item = item ? findItem(item, name) : nullptr;
        return item;
    }
    // Items that a Repeater makes have no QObject parent: walk the item tree.
    static QQuickItem* findItem(QQuickItem* item, const QString& name)
    {
        // Searches depth first: a child's own name is compared before its subtree, and the first
        // match ends the search. The starting item itself is not compared.
        for (QQuickItem* child : item->childItems()) {
            if (child->objectName() == name)
                return child;
            if (QQuickItem* found = findItem(child, name))
                return found;
        }
        return nullptr;
    }
    void clickInSheet(const QString& name)
    {
        QQuickItem* item = inSheet(name);
        ASSERT_TRUE(item) << name.toStdString();
        // The point is in the scene of the sheet's window, which is separate from the page's
        // window, so the click has to go to the sheet's window too.
        const QPoint centre = item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint();
        QTest::mouseClick(sheetHost()->window(), Qt::LeftButton, {}, centre);
    }
    void openSheet()
    {
        ASSERT_TRUE(host->click(QStringLiteral("changeVoiceButton")));
        // The sheet counts as presented as soon as the click returns, so this is checked without
        // waiting. Its window is exposed only later, and that is waited for.
        ASSERT_TRUE(sheetHost()->isPresented());
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheetHost()->window() && sheetHost()->window()->isExposed(); }));
    }

    // The service and the model are built from the settings, and the page from the model, so the
    // members must stay in this order.
    TemporarySettings local;
    InstantTTSService tts{&local.settings};
    SystemSettingsView model{local.settings, tts};
    std::unique_ptr<QuickWindowHost> host;
};

TEST_F(SystemSettingsViewTest, ArrowKeysAndDragsStoreExactSteps)
{
    QObject* speed = slider(QStringLiteral("speedGroup"));
    ASSERT_TRUE(speed);
    // Set before the signal is connected, so the starting value does not appear in the list of
    // stored ones.
    local.settings.setVoiceSpeed(0.7);
    QList<double> stored;
    QObject::connect(&local.settings, &AppSettings::voiceSpeedChanged, [&] { stored << local.settings.voiceSpeed(); });
    // Twelve steps of 0.05 lead from 0.7 to the upper end of 1.3. Since each change is logged, a
    // step that stored twice or not at all would change the list.
    for (int i = 0; i < 12; ++i)
        stepSlider(speed, Qt::Key_Right);
    QList<double> expected;
    // The values are written out because adding 0.05 again and again would drift away from them,
    // and the comparison below is exact.
    for (double value : {0.75, 0.8, 0.85, 0.9, 0.95, 1.0, 1.05, 1.1, 1.15, 1.2, 1.25, 1.3})
        expected << value;
    EXPECT_EQ(stored, expected);
    EXPECT_EQ(groupValue(QStringLiteral("speedGroup")), "1.3x");

    QObject* boost = slider(QStringLiteral("speedBoostGroup"));
    stepSlider(boost, Qt::Key_Right);
    EXPECT_EQ(local.settings.speedBoostMultiplier(), 1.75);
    // The setting keeps 1.75 while the label rounds it to one decimal, so the text is no measure
    // of what was stored.
    EXPECT_EQ(groupValue(QStringLiteral("speedBoostGroup")), "1.8x");

    // A drag across the speed slider writes while it moves, each value a whole step.
    auto* item = qobject_cast<QQuickItem*>(speed);
    stored.clear();
    const int y = int(item->height() / 2);
    // The press lands just inside the right end, and the moves go left in steps of 15 pixels, so
    // the drag runs through the range from top to bottom.
    QTest::mousePress(&host->window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() - 2, y)).toPoint());
    for (int x = int(item->width()) - 2; x > 0; x -= 15)
        QTest::mouseMove(&host->window, item->mapToScene(QPointF(x, y)).toPoint());
    QTest::mouseRelease(&host->window, Qt::LeftButton, {}, item->mapToScene(QPointF(1, y)).toPoint());
    ASSERT_FALSE(stored.isEmpty());
    // Snapping leaves a value that is already a whole step as it is, so equality here proves that
    // the slider stored no value between two steps.
    for (double value : stored)
        EXPECT_EQ(value, SystemSettingsView::snapped(value, 0.7, 1.3, 0.05)) << value;
    // The release one pixel from the left edge must leave exactly the lower end of the range.
    EXPECT_EQ(local.settings.voiceSpeed(), 0.7);
}

// The advanced panel's sliders: arrow steps from the lower end store whole hundredths, and a
// drag across writes only whole steps, ending exactly at the ends.
TEST_F(SystemSettingsViewTest, AdvancedSlidersStoreExactSteps)
{
    ASSERT_TRUE(host->click(QStringLiteral("advancedDisclosure")));
    // The panel slides in; drag once it is in place.
    ASSERT_TRUE(QTest::qWaitFor([&] {
        // Until the opacity is 1 and y is 0 the sliders are still moving, and points worked out
        // from their position would be stale by the time the mouse events arrive.
        QQuickItem* panel = host->find(QStringLiteral("advancedLoader"));
        return panel && panel->opacity() == 1 && panel->y() == 0 && host->find(QStringLiteral("styleSlider"));
    }));
    // Each row pairs a slider with the getter and setter of its setting, as member pointers, so
    // one loop puts all three through the same steps.
    const struct {
        const char* name;
        double (AppSettings::*value)() const;
        void (AppSettings::*set)(double);
    } sliders[] = {
        {"stabilitySlider", &AppSettings::voiceStability, &AppSettings::setVoiceStability},
        {"similaritySlider", &AppSettings::voiceSimilarityBoost, &AppSettings::setVoiceSimilarityBoost},
        {"styleSlider", &AppSettings::voiceStyle, &AppSettings::setVoiceStyle},
    };
    for (const auto& s : sliders) {
        SCOPED_TRACE(s.name);
        (local.settings.*s.set)(0.0);
        QObject* control = slider(QString::fromLatin1(s.name));
        ASSERT_TRUE(control);
        QList<double> stored;
        // Seven steps of 0.05 from 0.0 end at 0.35, a value that plain multiplication misses by
        // giving 0.35000000000000003. The setting is read after each key, so each step is checked
        // on its own.
        for (int i = 0; i < 7; ++i) {
            stepSlider(control, Qt::Key_Right);
            stored << (local.settings.*s.value)();
        }
        EXPECT_EQ(stored, (QList<double>{0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35}));
        EXPECT_EQ(groupValue(QString::fromLatin1(s.name)), "35%");

        auto* item = qobject_cast<QQuickItem*>(control);
        const int y = int(item->height() / 2);
        QTest::mousePress(&host->window, Qt::LeftButton, {}, item->mapToScene(QPointF(2, y)).toPoint());
        // This drag goes from left to right. The setting is read back after each move, so a value
        // off the grid is caught at the point where it was written.
        for (int x = 2; x < int(item->width()); x += 23) {
            QTest::mouseMove(&host->window, item->mapToScene(QPointF(x, y)).toPoint());
            const double value = (local.settings.*s.value)();
            EXPECT_EQ(value, SystemSettingsView::snapped(value, 0.0, 1.0, 0.05)) << value;
        }
        QTest::mouseRelease(&host->window, Qt::LeftButton, {}, item->mapToScene(QPointF(item->width() - 1, y)).toPoint());
        // Released one pixel before the right edge, the slider must hold exactly 1.0 and not a
        // value just short of it.
        EXPECT_EQ((local.settings.*s.value)(), 1.0);
        EXPECT_EQ(groupValue(QString::fromLatin1(s.name)), "100%");
    }
}

TEST_F(SystemSettingsViewTest, OpeningEverythingRewritesNothingEvenOutOfRange)
{
    // The first page is dropped before the odd values are stored, so no control is there to react
    // to them. The new page then meets them as values already in the settings.
    host.reset();
    local.settings.setVoiceSpeed(5.0);
    local.settings.setSpeedBoostMultiplier(-1.0);
    local.settings.setVoiceStability(-0.5);
    local.settings.setPreferredVoiceId(QStringLiteral("no-such-voice"));
    // Taken after the last write and before the new page exists, so any later difference comes
    // from building the page or opening its parts.
    const QByteArray before = settingsFile();
    SetUp();

    // The labels show what is stored and not the nearest value the slider allows: 5.0 stays 5.0x
    // although the speed range ends at 1.3.
    EXPECT_EQ(groupValue(QStringLiteral("speedGroup")), "5.0x");
    EXPECT_EQ(groupValue(QStringLiteral("speedBoostGroup")), "-1.0x");
    EXPECT_EQ(text(QStringLiteral("voiceInitial")), "?");
    EXPECT_EQ(text(QStringLiteral("voiceName")), "Select a voice");
    // No voice matches the stored id, so there is nothing to preview and the button is hidden.
    EXPECT_FALSE(host->find(QStringLiteral("rowPreviewButton"))->isVisible());

    ASSERT_TRUE(host->click(QStringLiteral("advancedDisclosure")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->find(QStringLiteral("stabilitySlider")); }));
    EXPECT_EQ(host->find(QStringLiteral("stabilitySlider"))->property("valueText").toString(), "-50%");
    openSheet();
    for (const VoiceOption& voice : VoiceOption::allVoices())
        EXPECT_FALSE(inSheet("voiceOption_" + voice.id)->property("isSelected").toBool());
    // Compared only after the page, the advanced panel and the sheet have all been open, since
    // each of them shows controls bound to the odd values.
    EXPECT_EQ(settingsFile(), before);
    EXPECT_EQ(local.settings.voiceSpeed(), 5.0);

    // Choosing a voice repairs the setting, and the row follows while the sheet stays open.
    const VoiceOption& second = VoiceOption::allVoices().at(1);
    clickInSheet("voiceOption_" + second.id);
    EXPECT_EQ(local.settings.preferredVoiceId(), second.id);
    EXPECT_EQ(text(QStringLiteral("voiceName")), second.name);
    EXPECT_TRUE(sheetHost()->isPresented());
}

// The windows' appearance follows a segment's click at once, before the next event.
TEST_F(SystemSettingsViewTest, ThemeSegmentsStoreTheModeAndTheAppearanceFollows)
{
    Theme theme(local.settings);
    // The desktop's scheme is fixed to light, so that the system mode has a known outcome whatever
    // desktop the test runs on.
    theme.setDesktopScheme(Theme::Scheme::Light);
    // Going from light to system leaves the appearance light, so that step checks the stored mode
    // more than the look. Dark comes again at the end to make the appearance change once more
    // after the system mode.
    const struct {
        const char* mode;
        bool dark;
    } cases[] = {{"dark", true}, {"light", false}, {"system", false}, {"dark", true}};
    for (const auto& c : cases) {
        ASSERT_TRUE(host->click(QStringLiteral("themeSegment_") + c.mode));
        EXPECT_EQ(local.settings.themeModeText(), c.mode);
        // Read straight after the click, with no wait in between, so a change that was put off to
        // a later event would fail here.
        EXPECT_EQ(theme.isDark(), c.dark) << c.mode;
        EXPECT_TRUE(host->find(QStringLiteral("themeSegment_") + c.mode)->property("checked").toBool());
    }
}

TEST_F(SystemSettingsViewTest, ResetWritesFiveValuesInOrderAndKeepsBoostAndVoice)
{
    local.settings.setVoiceStability(0.1);
    local.settings.setVoiceSimilarityBoost(0.2);
    local.settings.setVoiceStyle(0.3);
    local.settings.setVoiceSpeakerBoost(false);
    local.settings.setVoiceSpeed(1.25);
    // The boost multiplier and the voice are changed as well, so that the end of the test can tell
    // values left alone from values that were reset.
    local.settings.setSpeedBoostMultiplier(2.0);
    const QString voice = VoiceOption::allVoices().at(3).id;
    local.settings.setPreferredVoiceId(voice);
    // The signals are connected after the writes above, so the list holds only what the reset
    // writes, in the order it writes it.
    QStringList order;
    QObject::connect(&local.settings, &AppSettings::voiceStabilityChanged, [&] { order << "stability"; });
    QObject::connect(&local.settings, &AppSettings::voiceSimilarityBoostChanged, [&] { order << "similarity"; });
    QObject::connect(&local.settings, &AppSettings::voiceStyleChanged, [&] { order << "style"; });
    QObject::connect(&local.settings, &AppSettings::voiceSpeakerBoostChanged, [&] { order << "speakerBoost"; });
    QObject::connect(&local.settings, &AppSettings::voiceSpeedChanged, [&] { order << "speed"; });

    ASSERT_TRUE(host->click(QStringLiteral("advancedDisclosure")));
    ASSERT_TRUE(QTest::qWaitFor([&] { QQuickItem* b = host->find(QStringLiteral("resetButton")); return b && b->isVisible(); }));
    // The panel may still be sliding when the button becomes visible, and a click can then miss
    // it. The click is repeated until a first change arrives, and the filled list then stops
    // further clicks.
    ASSERT_TRUE(QTest::qWaitFor([&] { return host->click(QStringLiteral("resetButton")) && !order.isEmpty(); }));
    EXPECT_EQ(order, QStringList({"stability", "similarity", "style", "speakerBoost", "speed"}));
    EXPECT_EQ(local.settings.voiceSpeed(), 1.0);
    // The slider must follow a change that did not come from the slider itself, so its own value
    // is checked along with the label and the setting.
    EXPECT_EQ(slider(QStringLiteral("speedGroup"))->property("value").toDouble(), 1.0);
    EXPECT_EQ(groupValue(QStringLiteral("speedGroup")), "1.0x");
    EXPECT_EQ(local.settings.speedBoostMultiplier(), 2.0);
    EXPECT_EQ(local.settings.preferredVoiceId(), voice);
}

TEST_F(SystemSettingsViewTest, PreviewsAskWithCurrentSettingsAndSheetStopsThemOnClose)
{
    // These spies stand where speech would be made and played. No reply arrives by itself, so a
    // preview stays in its waiting state until the test stops it or answers it.
    QSignalSpy requests(&tts, &InstantTTSService::previewSpeechRequested);
    QSignalSpy plays(&tts, &InstantTTSService::previewPlayRequested);
    local.settings.setVoiceStability(0.35);
    const QString selected = local.settings.preferredVoiceId();

    ASSERT_TRUE(host->click(QStringLiteral("rowPreviewButton")));
    EXPECT_TRUE(tts.isPreviewPlaying());
    EXPECT_TRUE(host->find(QStringLiteral("rowPreviewIcon"))->property("source").toString().contains("square"));
    // The arguments of a request are its number, the voice id, the text and the voice settings, in
    // that order. The checks below read them by position.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).at(1).toString(), selected);
    EXPECT_EQ(requests.at(0).at(2).toString(), SystemSettingsView::previewText);
    EXPECT_EQ(requests.at(0).at(3).value<VoiceSettings>(), VoiceSettings::fromSettings(local.settings));

    // The second voice's preview replaces the first; only it shows the stop state.
    openSheet();
    const QString other = VoiceOption::allVoices().at(2).id;
    clickInSheet("voiceOption_" + other + "/previewButton");
    EXPECT_EQ(tts.previewingVoiceIdOrEmpty(), other);
    ASSERT_EQ(requests.size(), 2);
    // The number of this request is kept, so that its reply can be handed in after the sheet has
    // closed.
    const quint64 late = requests.at(1).at(0).toULongLong();
    for (const VoiceOption& voice : VoiceOption::allVoices())
        EXPECT_EQ(inSheet("voiceOption_" + voice.id)->property("isPlaying").toBool(), voice.id == other);
    // The row on the page previews the selected voice, which is no longer the one playing, so its
    // icon has to return to play although a preview is still going on.
    EXPECT_TRUE(host->find(QStringLiteral("rowPreviewIcon"))->property("source").toString().contains("play"));

    // Choosing a voice leaves the preview playing.
    clickInSheet("voiceOption_" + VoiceOption::allVoices().at(4).id);
    EXPECT_EQ(tts.previewingVoiceIdOrEmpty(), other);

    // Escape closes the sheet and stops its preview; the held-back reply then plays nothing.
    sheetHost()->window()->requestActivate();
    QTest::keyClick(sheetHost()->window(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheetHost()->isPresented(); }));
    EXPECT_FALSE(tts.isPreviewPlaying());
    // The number belongs to a preview that has been stopped. If the service still accepted it, the
    // playing state would come back or a play request would reach the spy, and the two checks
    // below look for exactly that.
    tts.previewSpeechArrived(late, QUrl(QStringLiteral("http://127.0.0.1:1/late.mp3")));
    EXPECT_FALSE(tts.isPreviewPlaying());
    EXPECT_TRUE(plays.isEmpty());
}

} // namespace
