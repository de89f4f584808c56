/*
 * Tests the general settings page, its row summaries and the sheets that pick language, microphone
 * and provider, against a settings store held in a temporary directory. Some tests build a view or
 * sheet model directly, while others load the QML page, click a row's change button and then drive
 * the model found inside the sheet's window. What a sheet stores goes into the shared settings,
 * and the page's subtitles are read back from the rendered items, so a passing check covers the
 * store, the model and the binding together. The microphone test loads its own PulseAudio sources
 * and therefore needs a running sound server. Page tests call openPage before any helper that
 * reads the page.
 */
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <gtest/gtest.h>

#include "models/DictationLanguages.h"
#include "platform/linux/PulseSourceProperties.h"
#include "services/AudioRecorderService.h"
#include "support/FakeDesktopAccessibility.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/FakePasteboard.h"
#include "support/FakeSyntheticKeyboard.h"
#include "support/KeyboardBundle.h"
#include "support/LogCapture.h"
#include "support/PulseSource.h"
#include "support/QuickWindowHost.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TemporarySettings.h"
#include "views/settings/AIProviderSelectorSheet.h"
#include "views/settings/GeneralSettingsView.h"
#include "views/settings/LanguageSelectorSheet.h"
#include "views/settings/MicrophoneSelectorSheet.h"

namespace {

using Keyboard = KeyboardBundle<FakeKeyEventMonitor, FakeDesktopAccessibility, FakeSyntheticKeyboard, FakePasteboard>;

// Handed to the view as a callable, so the page works from the sources the sound server really
// has, and a test can add its own before opening the page.
QList<AudioDevice> realMicrophones()
{
    return AudioRecorderService::availableMicrophones(AudioRecorderService::discoverDevices());
}

// Builds the stored form of a language selection; a set, so order is lost and a repeated code
// counts once.
QSet<QString> codes(std::initializer_list<const char*> list)
{
    QSet<QString> set;
    for (const char* code : list)
        set.insert(QString::fromLatin1(code));
    return set;
}

// The General page and its sheets over a settings store of their own.
class GeneralSettingsViewTest : public ::testing::Test {
protected:
    // Raw bytes of the settings file, for before and after comparisons. A file that can't be
    // opened reads as empty, so "nothing was ever written" compares equal too.
    QByteArray storedSettings() const
    {
        QFile file(local.dir.filePath(QStringLiteral("defaults.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    void openPage()
    {
        // The model has to exist before the page, because the QML gets a plain pointer to it as
        // its viewModel.
        model = std::make_unique<GeneralSettingsView>(local.settings, accessibility, keyboard.shortcuts, realMicrophones);
        page = std::make_unique<QuickWindowHost>(QStringLiteral("views/settings/GeneralSettingsView.qml"),
                                                 QVariantMap{{"viewModel", QVariant::fromValue(model.get())}},
                                                 QSize(640, 300));
        ASSERT_TRUE(page->root()) << page->error.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page->window));
    }

    // Reads the text from the rendered row rather than from the model, so a broken QML binding
    // shows up here. The row must exist: the lookup result is used unchecked.
    QString subtitle(const char* row)
    {
        return page->find(QString::fromLatin1(row))->findChild<QQuickItem*>(QStringLiteral("rowSubtitle"))
            ->property("text").toString();
    }

    // The window currently held by a sheet's host object, or null when there is none. Tests use
    // null as the sign that the sheet has closed, so fetch it again after each step instead of
    // keeping the pointer.
    QQuickWindow* sheetWindow(const char* host)
    {
        return page->root()->findChild<QObject*>(QString::fromLatin1(host))->property("window").value<QQuickWindow*>();
    }
    QQuickWindow* languageSheetWindow() { return sheetWindow("languageSheet"); }

    // Digs the view model out of the sheet's content item by object name. Gives null both when the
    // item isn't found and when its viewModel isn't a Model, so callers assert on the result
    // before using it.
    template <typename Model>
    static Model* sheetModel(QQuickWindow* window, const char* name)
    {
        QQuickItem* content = QuickWindowHost::find(window->contentItem(), QString::fromLatin1(name));
        return content ? content->property("viewModel").value<Model*>() : nullptr;
    }

    void clickChange(const char* row)
    {
        auto* button = page->find(QString::fromLatin1(row))->findChild<QQuickItem*>(QStringLiteral("changeButton"));
        // The button's centre is mapped from its own coordinates to the scene, since the mouse
        // event is sent to the window and not to the item.
        const QPoint centre = button->mapToScene(QPointF(button->width() / 2, button->height() / 2)).toPoint();
        QTest::mouseClick(&page->window, Qt::LeftButton, {}, centre);
    }

    // Declaration order matters here: keyboard and accessibility are built from what stands above
    // them, and destruction runs in reverse, so the page goes before the model it points to and
    // both go before the settings.
    TemporarySettings local;
    Keyboard keyboard{local.settings, local.center};
    AccessibilityService& accessibility = keyboard.startAccessibility();
    std::unique_ptr<GeneralSettingsView> model;
    std::unique_ptr<QuickWindowHost> page;
};

TEST_F(GeneralSettingsViewTest, SummariesFollowTheSettings)
{
    GeneralSettingsView view(local.settings, accessibility, keyboard.shortcuts, realMicrophones);
    EXPECT_EQ(view.modesSummary(), "Default active");
    EXPECT_EQ(view.microphoneSummary(), "Built-in Microphone");
    EXPECT_EQ(view.languageSummary(), "Auto-detect (100 languages)");

    // An id that matches no mode still gives the default mode's summary, and an empty microphone
    // name gives the built-in row's title.
    local.settings.setActiveDictationModeId(QStringLiteral("gone"));
    local.settings.setSelectedMicrophoneName(QString());
    EXPECT_EQ(view.modesSummary(), "Default active");
    EXPECT_EQ(view.microphoneSummary(), "Built-in mic (recommended)");

    // The singular exists only for a manual selection: one code reads "1 language selected", but
    // under auto-detect it reads "(1 languages)".
    const struct {
        bool autoDetect;
        QSet<QString> selected;
        const char* summary;
    } cases[] = {
        {true, codes({"en"}), "Auto-detect (1 languages)"},
        {false, codes({"en"}), "1 language selected"},
        {false, {}, "0 languages selected"},
        {false, codes({"en", "fr", "de"}), "3 languages selected"},
        // Unknown codes are part of the stored set and count.
        {false, codes({"en", "xx", "zz-unknown"}), "3 languages selected"},
    };
    // The same view is asked after every change, so a summary has to come from the current
    // settings and not from values taken at construction.
    for (const auto& c : cases) {
        local.settings.setLanguageAutoDetect(c.autoDetect);
        local.settings.setSelectedLanguages(c.selected);
        EXPECT_EQ(view.languageSummary(), c.summary);
    }
}

TEST_F(GeneralSettingsViewTest, LanguageFlagsAreTheExactCodePoints)
{
    // Order is checked as well as content: the first and last entries are pinned. Ordinary flags
    // are two regional indicators, such as U then S, or N then G for "yo".
    const auto& all = DictationLanguages::all();
    ASSERT_EQ(all.size(), 100);
    EXPECT_EQ(all.first().flag, QString::fromStdU32String(U"\U0001F1FA\U0001F1F8"));
    EXPECT_EQ(all.last().code, "yo");
    EXPECT_EQ(all.last().flag, QString::fromStdU32String(U"\U0001F1F3\U0001F1EC"));
    // The Welsh flag is no regional indicator pair but a black flag followed by the tag letters g,
    // b, w, l, s and a cancel tag; losing any of these code points changes what is drawn.
    const auto welsh = std::find_if(all.begin(), all.end(), [](const DictationLanguage& l) { return l.code == "cy"; });
    EXPECT_EQ(welsh->flag,
              QString::fromStdU32String(U"\U0001F3F4\U000E0067\U000E0062\U000E0077\U000E006C\U000E0073\U000E007F"));
}

TEST_F(GeneralSettingsViewTest, LanguageSheetStoresEachClickAndTheSummaryFollows)
{
    // Capture starts before the page opens, since the permission line is expected from the
    // opening. Either state passes, because only the logging is under test.
    LogCapture log;
    openPage();
    EXPECT_TRUE(log.contains(QStringLiteral("[Accessibility] Permission: GRANTED"))
                || log.contains(QStringLiteral("[Accessibility] Permission: NOT GRANTED")))
        << log.lines().join('\n').toStdString();
    // Taken after the page is up, so the comparison below covers the opening of the sheet alone.
    const QByteArray before = storedSettings();

    clickChange("languageRow");
    ASSERT_TRUE(QTest::qWaitFor([&] { return languageSheetWindow() && languageSheetWindow()->isExposed(); }, 10000));
    EXPECT_EQ(storedSettings(), before) << "opening the sheet writes nothing";

    // The sheet's model, driven as its cells and switch are.
    auto* sheet = sheetModel<LanguageSelectorSheet>(languageSheetWindow(), "languageSelectorSheet");
    ASSERT_TRUE(sheet);
    // All 100 languages start out selected, so the first toggle removes one and leaves 99.
    sheet->toggleLanguage(QStringLiteral("en"));
    EXPECT_EQ(sheet->countText(), "99 languages");
    EXPECT_EQ(subtitle("languageRow"), "Auto-detect (99 languages)");
    // Turning auto-detect off changes the wording but leaves the 99 selected codes alone.
    sheet->setAutoDetect(false);
    EXPECT_EQ(sheet->descriptionText(), "Select the languages you want to use with Kelvora");
    EXPECT_EQ(subtitle("languageRow"), "99 languages selected");
    EXPECT_EQ(local.settings.selectedLanguages().size(), 99);
    // "en" is skipped because it is already off: toggling it again would add it back and leave 1
    // instead of 0. An empty selection is allowed and stored.
    for (const QVariant& row : LanguageSelectorSheet::languages())
        if (row.toMap()["code"] != "en")
            sheet->toggleLanguage(row.toMap()["code"].toString());
    EXPECT_TRUE(local.settings.selectedLanguages().isEmpty());
    EXPECT_EQ(subtitle("languageRow"), "0 languages selected");

    // The key goes to the sheet's own window. Once that is gone, the page model's flag must be
    // false as well, or page and model would disagree about the sheet being open.
    QTest::keyClick(languageSheetWindow(), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !languageSheetWindow(); }, 10000));
    EXPECT_FALSE(model->property("showLanguageSelector").toBool());
}

TEST_F(GeneralSettingsViewTest, MicrophoneSheetListsSourcesByTheirPropertiesAndStoresTheClick)
{
    // Each source carries one property that decides its treatment: the bluetooth bus gives a
    // subtitle, the usb bus an empty one, and the internal form factor keeps the source out of the
    // list.
    PulseSource bluetooth = PulseSource::withProperties(QStringLiteral("kv_bt_mic"), QStringLiteral("Kelvora BT Mic"),
                                                        {QStringLiteral("device.bus=bluetooth")});
    PulseSource usb = PulseSource::withProperties(QStringLiteral("kv_usb_mic"), QStringLiteral("Kelvora USB Mic"),
                                                  {QStringLiteral("device.bus=usb")});
    PulseSource internal = PulseSource::withProperties(QStringLiteral("kv_internal_mic"), QStringLiteral("Kelvora Laptop Mic"),
                                                       {QStringLiteral("device.form_factor=internal")});
    // Loading a source and seeing it listed are separate conditions; opening the page before both
    // hold could miss a device.
    for (PulseSource* source : {&bluetooth, &usb, &internal})
        ASSERT_TRUE(source->isLoaded() && source->waitUntilListed());
    // An id that no device has, set before the page opens, so that no row may appear selected.
    local.settings.setSelectedMicrophoneId(QStringLiteral("unplugged-device"));
    openPage();
    const QByteArray before = storedSettings();

    clickChange("microphoneRow");
    ASSERT_TRUE(QTest::qWaitFor([&] { return sheetWindow("microphoneSheet") && sheetWindow("microphoneSheet")->isExposed(); }, 10000));
    EXPECT_EQ(storedSettings(), before) << "opening the sheet writes nothing";
    auto* sheet = sheetModel<MicrophoneSelectorSheet>(sheetWindow("microphoneSheet"), "microphoneSelectorSheet");
    ASSERT_TRUE(sheet);

    // Ours among whatever the session has: titles, subtitles, nothing selected for the unplugged id.
    QHash<QString, QString> subtitles;
    QStringList titles;
    for (const QVariant& entry : sheet->rows()) {
        const QVariantMap row = entry.toMap();
        titles.append(row["title"].toString());
        subtitles.insert(row["title"].toString(), row["subtitle"].toString());
        EXPECT_FALSE(row["isSelected"].toBool()) << row["title"].toString().toStdString();
    }
    EXPECT_TRUE(titles.first().startsWith("Auto-detect (")) << titles.join('|').toStdString();
    EXPECT_EQ(titles.last(), "Built-in mic (recommended)");
    // The fallback "missing" tells a row with an empty subtitle from a row that isn't there.
    EXPECT_EQ(subtitles.value(QStringLiteral("Kelvora USB Mic"), QStringLiteral("missing")), "");
    // The internal source gets no row under its own name; the built-in row at the end stands for
    // it. Monitor sources must not be offered as microphones either.
    EXPECT_TRUE(std::none_of(titles.begin(), titles.end(), [](const QString& t) { return t.contains("Laptop"); }));
    EXPECT_TRUE(std::none_of(titles.begin(), titles.end(), [](const QString& t) { return t.contains("Monitor"); }));
    const auto bt = std::find_if(titles.begin(), titles.end(), [](const QString& t) { return t.startsWith("Kelvora BT"); });
    ASSERT_NE(bt, titles.end());
    EXPECT_EQ(subtitles.value(*bt), "Bluetooth");

    // Titles were collected in row order, so an index into them is also the row number that choose
    // expects.
    const int usbRow = int(titles.indexOf(QStringLiteral("Kelvora USB Mic")));
    sheet->choose(usbRow);
    EXPECT_EQ(local.settings.selectedMicrophoneId(), "kv_usb_mic");
    EXPECT_EQ(local.settings.selectedMicrophoneName(), "Kelvora USB Mic");
    EXPECT_TRUE(sheet->rows().at(usbRow).toMap()["isSelected"].toBool());
    EXPECT_EQ(subtitle("microphoneRow"), "Kelvora USB Mic");
    // The last row is the built-in one. It stores the fixed id "builtin" and a name without the
    // "(recommended)" shown in its title.
    sheet->choose(int(titles.size()) - 1);
    EXPECT_EQ(local.settings.selectedMicrophoneId(), "builtin");
    EXPECT_EQ(local.settings.selectedMicrophoneName(), "Built-in mic");
    EXPECT_TRUE(sheetWindow("microphoneSheet")) << "a choice leaves the sheet open";

    // The recorder's built-in choice is the internal source, not the default one.
    LogCapture log;
    const auto chosen = AudioRecorderService::selectInputDevice(AudioRecorderService::discoverDevices(), "builtin");
    ASSERT_TRUE(chosen);
    EXPECT_EQ(chosen->uniqueId, "kv_internal_mic");
    EXPECT_TRUE(log.contains(QStringLiteral("[AudioRecorder] Using built-in: Kelvora Laptop Mic")))
        << log.lines().join('\n').toStdString();

    QTest::keyClick(sheetWindow("microphoneSheet"), Qt::Key_Escape);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheetWindow("microphoneSheet"); }, 10000));
    EXPECT_FALSE(model->property("showMicrophoneSelector").toBool());
}

// No sound server, or one that takes the connection and never answers: the property query gives
// up well within a blink, and a sheet with no devices offers its own two rows.
TEST_F(GeneralSettingsViewTest, WithoutAnAnsweringSoundServerOnlyTheSheetsOwnRowsShow)
{
    QLocalServer silent;
    ASSERT_TRUE(silent.listen(local.dir.filePath(QStringLiteral("silent-pulse"))));
    // The two servers fail differently: the missing path refuses at once, while the silent socket
    // accepts the connection and leaves the query waiting, so only a time limit ends it.
    for (const QByteArray& server : {QByteArray("unix:/nonexistent/kelvora-no-server"), "unix:" + silent.fullServerName().toUtf8()}) {
        SCOPED_TRACE(server.toStdString());
        ScopedEnvironmentVariable pulse("PULSE_SERVER", server);
        QElapsedTimer clock;
        clock.start();
        EXPECT_TRUE(PulseSourceProperties::query().isEmpty());
        EXPECT_LT(clock.elapsed(), 3000) << "the query must not hold the window";
    }

    local.settings.setSelectedMicrophoneId(QStringLiteral("auto"));
    // The sheet gets an empty device list directly, so this part doesn't depend on any server.
    // With "auto" stored, the first row is the selected one.
    MicrophoneSelectorSheet sheet(local.settings, [] { return QList<AudioDevice>(); });
    QStringList titles;
    for (const QVariant& row : sheet.rows())
        titles.append(row.toMap()["title"].toString());
    EXPECT_EQ(titles, (QStringList{"Auto-detect (Built-in microphone)", "Built-in mic (recommended)"}));
    EXPECT_TRUE(sheet.rows().first().toMap()["isSelected"].toBool());
}

TEST_F(GeneralSettingsViewTest, ProviderChoiceStoresAndCloses)
{
    AIProviderSelectorSheet sheet(local.settings);
    int dismissals = 0;
    QObject::connect(&sheet, &AIProviderSelectorSheet::dismiss, [&] { ++dismissals; });
    EXPECT_EQ(sheet.selectedProvider(), "ChatGPT");
    EXPECT_EQ(AIProviderSelectorSheet::providers(), (QStringList{"ChatGPT", "Claude", "Perplexity"}));
    sheet.choose(QStringLiteral("Perplexity"));
    EXPECT_EQ(local.settings.commandModeProvider(), AIProvider::Perplexity);
    // Choosing the provider that is already selected must still dismiss the sheet, hence two
    // dismissals for two choices.
    sheet.choose(QStringLiteral("Perplexity"));
    EXPECT_EQ(dismissals, 2);
}

} // namespace
