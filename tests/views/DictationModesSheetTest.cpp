/*
 * Tests the dictation modes at three levels: the static rules for descriptions and icons, the
 * editor's model on temporary settings, and the real windows clicked through from the General
 * page. In the window tests the page opens the modes sheet, and the sheet opens the editor, each
 * in its own window. The helpers therefore look a window up afresh through its host and wait for
 * it to appear or vanish. Results are checked both in what is shown and in the settings or their
 * stored file.
 */
#include <QFile>
#include <QQuickItem>
#include <QRegularExpression>
#include <gtest/gtest.h>

#include "foundation/UserDefaults.h"
#include "support/FakeDesktopAccessibility.h"
#include "support/FakeKeyEventMonitor.h"
#include "support/FakePasteboard.h"
#include "support/FakeSyntheticKeyboard.h"
#include "support/KeyboardBundle.h"
#include "support/QuickWindowHost.h"
#include "support/TemporarySettings.h"
#include "views/SheetHost.h"
#include "views/settings/DictationModesSheet.h"
#include "views/settings/GeneralSettingsView.h"
#include "views/settings/ModeEditorSheet.h"

namespace {

using Keyboard = KeyboardBundle<FakeKeyEventMonitor, FakeDesktopAccessibility, FakeSyntheticKeyboard, FakePasteboard>;

// Shown in place of a description when a mode has no prompt.
const QString clean = QStringLiteral("Clean transcription with punctuation");

QString repeated(const QString& piece, int times)
{
    QString text;
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// A character here is what a reader sees as one, however many UTF-16 units it takes. Fifty are
// shown whole; from the fifty-first on, the first fifty are kept and three dots follow.
TEST(DictationModesRules, DescriptionsCutAfterFiftyCharactersNeverInsideOne)
{
    const QString thumbs = QString::fromUtf8("\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD"); // thumbs up, medium skin tone
    const QString accented = QStringLiteral("e\u0301");                            // e and a combining acute
    // The thumb is four units and the accented letter two, so a cut by units would fall too early.
    // Forty-nine accented letters, a thumb and one more letter are 51 characters, and the cut
    // falls right behind the thumb. An "e" with 2000 accents is one character: with 49 letters
    // after it the text is exactly fifty and stays whole.
    const struct {
        QString prompt;
        QString description;
    } cases[] = {
        {QString(), clean},
        {repeated("a", 50), repeated("a", 50)},
        {repeated("a", 51), repeated("a", 50) + "..."},
        {repeated(thumbs, 50), repeated(thumbs, 50)},
        {repeated(thumbs, 51), repeated(thumbs, 50) + "..."},
        {repeated(accented, 49) + thumbs + accented, repeated(accented, 49) + thumbs + "..."},
        {QStringLiteral("   "), QStringLiteral("   ")},
        {QStringLiteral("Line one\nline two"), QStringLiteral("Line one\nline two")},
        {repeated("x", 1 << 20), repeated("x", 50) + "..."},
        // Long prompts whose characters are many units each, around where the head is cut.
        {repeated(thumbs, 300), repeated(thumbs, 50) + "..."},
        {"e" + repeated("\u0301", 2000) + repeated("b", 60), "e" + repeated("\u0301", 2000) + repeated("b", 49) + "..."},
        {"e" + repeated("\u0301", 2000) + repeated("b", 49), "e" + repeated("\u0301", 2000) + repeated("b", 49)},
    };
    // The failure message takes only the prompt's start, since one case is a megabyte long.
    for (const auto& c : cases)
        EXPECT_EQ(DictationModesSheet::description(c.prompt), c.description) << c.prompt.left(60).toStdString();

    const QList<DictationMode>& builtIn = DictationMode::builtInModes();
    // The fiftieth character is the blank after "professional"; it is kept, so the dots follow a
    // space.
    EXPECT_EQ(DictationModesSheet::description(builtIn.at(1).systemPrompt),
              "Rewrite the following dictation as a professional ...");
    EXPECT_EQ(DictationModesSheet::description(builtIn.at(2).systemPrompt),
              "Format the following dictation as concise notes. G...");

    // Ids are matched exactly: "Default" with a capital is not the built-in mode and gets the
    // general icon, as does an id that is not known.
    const std::pair<const char*, const char*> icons[] = {
        {"default", "waveform"}, {"email", "envelope"}, {"notes", "list.bullet"}, {"Default", "text.quote"}, {"x", "text.quote"}};
    for (const auto& [id, icon] : icons)
        EXPECT_EQ(DictationModesSheet::iconName(id), icon) << id;
}

class ModeEditorRules : public ::testing::Test {
protected:
    // The ids in stored order, so one comparison shows a mode that was added, lost or moved.
    QStringList ids() const
    {
        QStringList list;
        for (const DictationMode& mode : local.settings.dictationModes())
            list.append(mode.id);
        return list;
    }
    TemporarySettings local;
};

TEST_F(ModeEditorRules, ANewModeIsTrimmedOfBlanksAddedLastAndNotActive)
{
    // Without a mode to edit the editor creates one, which also decides its title and the text on
    // its button.
    ModeEditorSheet editor(local.settings, std::nullopt);
    EXPECT_EQ(editor.title(), "New Mode");
    EXPECT_EQ(editor.confirmTitle(), "Create");
    EXPECT_TRUE(editor.name().isEmpty() && editor.systemPrompt().isEmpty());
    // The wide, no-break and em spaces count as blanks too. Confirming is tried even though it is
    // not allowed, because it must refuse by itself and not rely on a disabled button.
    for (const QString& blank : {QString(), QStringLiteral(" \t "), QStringLiteral("\u3000\u00A0\u2003")}) {
        editor.setName(blank);
        EXPECT_FALSE(editor.canConfirm());
        EXPECT_FALSE(editor.confirm());
    }
    EXPECT_EQ(local.settings.dictationModes(), DictationMode::builtInModes());

    editor.setName(QStringLiteral(" \t My  mode\u3000"));
    ASSERT_TRUE(editor.confirm());
    const DictationMode made = local.settings.dictationModes().last();
    // Blanks are trimmed at the ends, while the two spaces inside the name stay.
    EXPECT_EQ(made.name, "My  mode");
    EXPECT_EQ(made.systemPrompt, "");
    EXPECT_FALSE(made.isBuiltIn);
    // The id is a UUID in capitals without braces.
    EXPECT_TRUE(QRegularExpression("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$").match(made.id).hasMatch())
        << made.id.toStdString();
    EXPECT_EQ(local.settings.dictationModes().size(), 4);
    EXPECT_EQ(local.settings.activeDictationModeId(), "default");
}

TEST_F(ModeEditorRules, EditingKeepsIdPositionAndABuiltInsName)
{
    // The three built-in modes hold positions 0 to 2, so these two land at 3 and 4.
    local.settings.addDictationMode(DictationMode{"U1", "Mine", "Old", false});
    local.settings.addDictationMode(DictationMode{"U2", "Other", "", false});
    const QStringList before = ids();

    ModeEditorSheet email(local.settings, local.settings.dictationModes().at(1));
    EXPECT_EQ(email.title(), "Edit Mode");
    EXPECT_EQ(email.confirmTitle(), "Save");
    EXPECT_TRUE(email.isBuiltIn());
    EXPECT_EQ(email.systemPrompt(), DictationMode::builtInModes().at(1).systemPrompt);
    // The editor's model accepts the new name, but confirming stores a built-in mode under its
    // own. The prompt is taken as typed, with the line break at its end.
    email.setName(QStringLiteral("Renamed"));
    email.setSystemPrompt(QStringLiteral("Short.\n"));
    ASSERT_TRUE(email.confirm());
    EXPECT_EQ(local.settings.dictationModes().at(1), (DictationMode{"email", "Email", "Short.\n", true}));

    ModeEditorSheet mine(local.settings, local.settings.dictationModes().at(3));
    EXPECT_FALSE(mine.isBuiltIn());
    mine.setName(QStringLiteral(" Yours "));
    ASSERT_TRUE(mine.confirm());
    // The prompt was not touched and keeps its old text; only the name changes, trimmed.
    EXPECT_EQ(local.settings.dictationModes().at(3), (DictationMode{"U1", "Yours", "Old", false}));
    EXPECT_EQ(ids(), before);

    // A mode removed meanwhile: the update changes nothing.
    ModeEditorSheet gone(local.settings, local.settings.dictationModes().at(4));
    // The mode goes after its editor was opened, so the editor confirms an id the settings no
    // longer hold.
    local.settings.deleteDictationMode(local.settings.dictationModes().at(4));
    gone.setName(QStringLiteral("Back"));
    // Confirming reports success even here, so its result tells that the name was accepted and not
    // that a mode was stored.
    EXPECT_TRUE(gone.confirm());
    EXPECT_EQ(ids(), (QStringList{"default", "email", "notes", "U1"}));
}

// The modes sheet opened from the General page, clicked as a user clicks.
class DictationModesSheetTest : public ::testing::Test {
protected:
    // The page works on the fixture's own view model. When the QML fails to load there is no root,
    // and the host's error says why.
    void openPage()
    {
        page = std::make_unique<QuickWindowHost>(QStringLiteral("views/settings/GeneralSettingsView.qml"),
                                                 QVariantMap{{"viewModel", QVariant::fromValue(&model)}}, QSize(640, 300));
        ASSERT_TRUE(page->root()) << page->error.toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&page->window));
    }
    void openSheet()
    {
        openPage();
        // The stored file is compared byte for byte, which would also catch a write that leaves
        // the modes themselves unchanged.
        const QByteArray before = storedSettings();
        auto* button = page->find(QStringLiteral("modesRow"))->findChild<QQuickItem*>(QStringLiteral("changeButton"));
        QTest::mouseClick(&page->window, Qt::LeftButton, {}, centre(button));
        // The window can exist before it is exposed and before its list has built any rows. Clicks
        // need all three, so the first row is waited for as well.
        ASSERT_TRUE(QTest::qWaitFor([&] { return sheet() && sheet()->isExposed() && row(0); }, 10000));
        EXPECT_EQ(storedSettings(), before) << "opening the sheet writes nothing";
    }
    // A file that cannot be opened reads as empty, so the comparison also works before anything
    // has been stored.
    QByteArray storedSettings() const
    {
        QFile file(local.dir.filePath(QStringLiteral("defaults.json")));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Mouse events take window positions, and an item's scene is its window's content, so the
    // scene position can be used directly.
    static QPoint centre(QQuickItem* item) { return item->mapToScene(QPointF(item->width() / 2, item->height() / 2)).toPoint(); }
    static QQuickItem* findItem(QQuickItem* item, const QString& name) { return QuickWindowHost::find(item, name); }
    SheetHost* modesHost() const { return page->findObject<SheetHost>(QStringLiteral("modesSheet")); }
    QQuickWindow* sheet() const { return modesHost() ? modesHost()->window() : nullptr; }
    // The editor's host belongs to the sheet's content and not to the page, so it is looked for
    // inside the sheet's window. With the sheet closed there is no editor either, and the result
    // is null.
    SheetHost* editorHost() const
    {
        QQuickItem* content = sheet() ? findItem(sheet()->contentItem(), QStringLiteral("dictationModesSheet")) : nullptr;
        return content ? content->findChild<SheetHost*>(QStringLiteral("modeEditorSheet")) : nullptr;
    }
    QQuickWindow* editor() const { return editorHost() ? editorHost()->window() : nullptr; }
    // Null when the sheet is closed or has no such row; tests use this to show where the list
    // ends.
    QQuickItem* row(int index) const
    {
        return sheet() ? findItem(sheet()->contentItem(), QStringLiteral("modeRow_%1").arg(index)) : nullptr;
    }
    // The row must exist here, and for the text helper below the named item as well, because
    // neither checks for null.
    QQuickItem* inRow(int index, const char* name) const { return findItem(row(index), QString::fromLatin1(name)); }
    QString textIn(int index, const char* name) const { return inRow(index, name)->property("text").toString(); }
    QQuickItem* inEditor(const char* name) const { return findItem(editor()->contentItem(), QString::fromLatin1(name)); }
    void click(QQuickWindow* window, QQuickItem* item)
    {
        ASSERT_TRUE(item);
        QTest::mouseClick(window, Qt::LeftButton, {}, centre(item));
    }
    // Types Latin-1 text into the editor's focused field.
    void type(const QString& text)
    {
        for (const QChar c : text)
            QTest::keyClick(editor(), c.toLatin1());
    }
    void hover(int index)
    {
        // Two moves: the window learns where the pointer comes from, then where it is.
        QTest::mouseMove(sheet(), centre(row(index)) - QPoint(3, 3));
        QTest::mouseMove(sheet(), centre(row(index)));
        ASSERT_TRUE(QTest::qWaitFor([&] { return row(index)->property("hovered").toBool(); }, 5000));
    }
    // Edit buttons show only while the pointer is over their row, so a caller hovers there before
    // passing one in. The editor counts as open once its window is exposed and its name field is
    // found.
    void openEditor(QQuickItem* button)
    {
        click(sheet(), button);
        ASSERT_TRUE(QTest::qWaitFor([&] { return editor() && editor()->isExposed() && inEditor("nameField"); }, 10000));
    }
    // The window goes away some time after the action, so its end is waited for. The modes sheet
    // below it must survive.
    void closeEditorWith(const std::function<void()>& way)
    {
        way();
        ASSERT_TRUE(QTest::qWaitFor([&] { return !editor(); }, 10000));
        EXPECT_TRUE(sheet()) << "the modes sheet stays";
    }
    // The line under the modes row on the General page, which names the active mode.
    QString summary() const
    {
        return page->find(QStringLiteral("modesRow"))->findChild<QQuickItem*>(QStringLiteral("rowSubtitle"))->property("text").toString();
    }

    TemporarySettings local;
    Keyboard keyboard{local.settings, local.center};
    GeneralSettingsView model{local.settings, keyboard.startAccessibility(), keyboard.shortcuts, [] { return QList<AudioDevice>(); }};
    std::unique_ptr<QuickWindowHost> page;
};

TEST_F(DictationModesSheetTest, RowsSelectAndDeleteAsClicked)
{
    // Added before the sheet opens, with a prompt one character over the limit, so its row shows
    // the cut description.
    local.settings.addDictationMode(DictationMode{"U1", "Mine", repeated("p", 51), false});
    openSheet();
    const struct {
        const char* name;
        const char* icon;
        bool active;
    } rows[] = {{"Default", "audio-waveform", true}, {"Email", "mail", false}, {"Notes", "list", false}, {"Mine", "text-quote", false}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(textIn(i, "modeName"), rows[i].name);
        // The rows show SVG files, whose names differ from the model's symbol names: "waveform" is
        // drawn from audio-waveform.svg and "envelope" from mail.svg.
        EXPECT_TRUE(inRow(i, "modeIcon")->property("source").toString().endsWith(QString::fromLatin1(rows[i].icon) + ".svg"));
        EXPECT_EQ(inRow(i, "activeBadge")->isVisible(), rows[i].active);
        EXPECT_EQ(inRow(i, "activeCheck")->isVisible(), rows[i].active);
    }
    EXPECT_EQ(textIn(0, "modeDescription"), clean);
    EXPECT_EQ(textIn(3, "modeDescription"), repeated("p", 50) + "...");
    // No fifth row: three built-in modes and the added one are all.
    EXPECT_FALSE(row(4));

    // Hovering: a built-in offers edit alone, the user's mode edit and delete.
    EXPECT_FALSE(inRow(1, "editButton")->isVisible());
    hover(1);
    EXPECT_TRUE(inRow(1, "editButton")->isVisible());
    EXPECT_FALSE(inRow(1, "deleteButton")->isVisible());
    hover(3);
    EXPECT_FALSE(inRow(1, "editButton")->isVisible());
    EXPECT_TRUE(inRow(3, "editButton")->isVisible() && inRow(3, "deleteButton")->isVisible());

    // A click selects and the sheet stays; the page's summary follows at once.
    click(sheet(), row(3));
    // The choice reaches the settings, the row's check mark and the page behind the sheet without
    // any wait in between.
    EXPECT_EQ(local.settings.activeDictationModeId(), "U1");
    EXPECT_TRUE(inRow(3, "activeCheck")->isVisible());
    EXPECT_FALSE(inRow(0, "activeCheck")->isVisible());
    EXPECT_EQ(summary(), "Mine active");

    // The trash deletes the active mode alone (not a select first): Default is active again.
    hover(3);
    // Taken after the selection was stored, so a difference later can only come from the deletion.
    const QByteArray before = storedSettings();
    click(sheet(), inRow(3, "deleteButton"));
    EXPECT_EQ(local.settings.dictationModes(), DictationMode::builtInModes());
    // The deleted mode was the active one, so its id must not stay behind as the active id.
    EXPECT_EQ(local.settings.activeDictationModeId(), "default");
    EXPECT_NE(storedSettings(), before);
    EXPECT_FALSE(row(3));
    EXPECT_EQ(summary(), "Default active");
    EXPECT_TRUE(sheet());

    click(sheet(), findItem(sheet()->contentItem(), QStringLiteral("closeButton")));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet(); }, 10000));
    // The view model's flag has to follow when the sheet closes itself; left true, it would claim
    // a sheet that is gone.
    EXPECT_FALSE(model.property("showModesSelector").toBool());
}

// A name too long for its row is cut short: the badge, the buttons shown under the pointer and
// the active mode's check mark stay inside the row's outline.
TEST_F(DictationModesSheetTest, ALongNameKeepsTheCheckMarkInsideTheRow)
{
    // The 32 characters four times over make a name of 128, far wider than a row in the sheet.
    local.settings.addDictationMode(DictationMode{"U1", QStringLiteral("Quarterly board meeting minutes ").repeated(4), "", false});
    // Being active brings the badge and the check mark into the row, and hovering adds the two
    // buttons. With all of them shown, the name has the least room.
    local.settings.setActiveDictationModeId(QStringLiteral("U1"));
    openSheet();
    hover(3);
    const QRectF outline = row(3)->mapRectToScene(QRectF(0, 0, row(3)->width(), row(3)->height()));
    for (const char* part : {"modeName", "activeBadge", "editButton", "deleteButton", "activeCheck"}) {
        QQuickItem* item = inRow(3, part);
        ASSERT_TRUE(item && item->isVisible()) << part;
        const QRectF shown = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        // The outline is drawn in by two pixels on each side, so a part that merely touches the
        // edge fails too.
        EXPECT_TRUE(outline.adjusted(2, 2, -2, -2).contains(shown)) << part << " lies at " << shown.x() << ".." << shown.right()
                                                                 << ", the row at " << outline.x() << ".." << outline.right();
    }
    // Compares the name's right end with the badge's left end, both in scene coordinates.
    EXPECT_LT(inRow(3, "modeName")->mapToScene({inRow(3, "modeName")->width(), 0}).x(),
              inRow(3, "activeBadge")->mapToScene({0, 0}).x()) << "the badge follows the name";
    // Shows that the name really was cut, so the checks above did not pass merely because it
    // happened to fit.
    EXPECT_TRUE(inRow(3, "modeName")->property("truncated").toBool());
    // A name that fits is shown whole, whatever fraction of a pixel its text measures.
    for (int index = 0; index < 3; ++index)
        EXPECT_FALSE(inRow(index, "modeName")->property("truncated").toBool()) << qPrintable(textIn(index, "modeName"));
}

// Stored lists the model does not tidy: duplicate ids, an active id of no mode, modes that do
// not decode.
TEST_F(DictationModesSheetTest, CraftedStoresShowAsTheModelSays)
{
    local.settings.addDictationMode(DictationMode{"twin", "First twin", "", false});
    local.settings.addDictationMode(DictationMode{"twin", "Second twin", "", false});
    // No mode has this id, so no row may show a check mark, while the page's summary falls back to
    // Default.
    local.settings.setActiveDictationModeId(QStringLiteral("nobody"));
    openSheet();
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(inRow(i, "activeCheck")->isVisible()) << i;
    EXPECT_EQ(summary(), "Default active");
    EXPECT_EQ(textIn(4, "modeName"), "Second twin");
    hover(3);
    // Deleting goes by id and not by row, so the click on the first twin removes the second as
    // well.
    click(sheet(), inRow(3, "deleteButton"));
    EXPECT_EQ(local.settings.dictationModes(), DictationMode::builtInModes()) << "both twins go";
    // Closes the sheet through its host this time, and the page follows only after the window is
    // gone.
    modesHost()->setPresented(false);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet(); }, 10000));
    page.reset();

    // A list that does not decode reads as the three built-in modes.
    TemporarySettings broken;
    broken.defaults.setData(QStringLiteral("dictationModes"), QByteArray("[{\"id\": 5}"));
    // These settings are built after the bad data was put in, so they have to read it from the
    // store.
    AppSettings reread(broken.defaults, broken.center);
    DictationModesSheet modes(reread);
    ASSERT_EQ(modes.rows().size(), 3);
    EXPECT_EQ(modes.rows().at(1).toMap()["name"], "Email");
}

TEST_F(DictationModesSheetTest, EditorCreatesEditsAndCancelsByEveryWayOut)
{
    openSheet();
    // This pointer is used again at the end of the test, which works because the modes sheet stays
    // open throughout.
    QQuickItem* create = findItem(sheet()->contentItem(), QStringLiteral("createButton"));

    // Create: typed name with blanks, Return in the prompt is a line break, Return in the name confirms.
    openEditor(create);
    EXPECT_EQ(inEditor("editorTitle")->property("text").toString(), "New Mode");
    EXPECT_FALSE(inEditor("confirmButton")->isEnabled());
    click(editor(), inEditor("nameField"));
    type(QStringLiteral("   "));
    // Return in the name field asks to confirm, but the blank name is refused and the editor stays
    // open.
    QTest::keyClick(editor(), Qt::Key_Return);
    EXPECT_TRUE(editor()) << "a blank name cannot be confirmed";
    // The field now holds three blanks, "Tidy" and one more blank; the stored name is the trimmed
    // word.
    type(QStringLiteral("Tidy "));
    click(editor(), inEditor("promptEditor"));
    type(QStringLiteral("One"));
    QTest::keyClick(editor(), Qt::Key_Return);
    type(QStringLiteral("Two"));
    EXPECT_TRUE(editor()) << "Return in the prompt types a line break";
    // Focus has to go back to the name field, because Return in the prompt would add another line.
    click(editor(), inEditor("nameField"));
    closeEditorWith([&] { QTest::keyClick(editor(), Qt::Key_Return); });
    const DictationMode made = local.settings.dictationModes().last();
    EXPECT_EQ(made.name, "Tidy");
    EXPECT_EQ(made.systemPrompt, "One\nTwo");
    EXPECT_EQ(local.settings.activeDictationModeId(), "default");
    EXPECT_EQ(textIn(3, "modeName"), "Tidy");

    // Edit the built-in Email: the name is fixed and the note shows.
    hover(1);
    // The pointer must be over the row first, or the edit button is not visible and the click has
    // no target.
    openEditor(inRow(1, "editButton"));
    EXPECT_EQ(inEditor("editorTitle")->property("text").toString(), "Edit Mode");
    EXPECT_FALSE(inEditor("nameField")->isEnabled());
    EXPECT_EQ(inEditor("nameField")->property("text").toString(), "Email");
    EXPECT_TRUE(inEditor("builtInNote")->isVisible());
    EXPECT_EQ(inEditor("promptEditor")->property("text").toString(), DictationMode::builtInModes().at(1).systemPrompt);
    EXPECT_EQ(inEditor("confirmButton")->property("text").toString(), "Save");
    EXPECT_EQ(local.settings.activeDictationModeId(), "default") << "the edit button does not select";

    // Every way out but confirming stores nothing, whatever was typed.
    const QList<DictationMode> before = local.settings.dictationModes();
    // These run while the editor is open and look its window up when called, so one list serves
    // editors opened at different times.
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"Escape", [&] { QTest::keyClick(editor(), Qt::Key_Escape); }},
        {"cancel", [&] { click(editor(), inEditor("cancelButton")); }},
        {"close", [&] { click(editor(), inEditor("closeButton")); }},
    };
    // The first way out closes the editor still open on Email. The later two open a new one on the
    // user's mode in row 3, so both kinds of mode are covered.
    bool first = true;
    for (const auto& [way, close] : ways) {
        SCOPED_TRACE(way);
        if (!first) {
            hover(3);
            openEditor(inRow(3, "editButton"));
        }
        first = false;
        // Text is typed before leaving, so there is a change that could wrongly be stored.
        click(editor(), inEditor("promptEditor"));
        type(QStringLiteral("typed"));
        closeEditorWith(close);
        EXPECT_EQ(local.settings.dictationModes(), before);
    }

    // Create after a cancelled edit starts empty.
    openEditor(create);
    // The typed text of the cancelled edits and the fields of the edited mode must not carry over
    // into a new one.
    EXPECT_EQ(inEditor("editorTitle")->property("text").toString(), "New Mode");
    EXPECT_EQ(inEditor("nameField")->property("text").toString(), "");
    EXPECT_EQ(inEditor("promptEditor")->property("text").toString(), "");
}

// A megabyte prompt: the row shows its start, and the editor opens with it whole.
TEST_F(DictationModesSheetTest, AMegabytePromptOpens)
{
    // Five characters times 2^18 are 1,310,720, cut back to 2^20, which is 1,048,576.
    const QString huge = repeated("word ", 1 << 18).left(1 << 20);
    local.settings.addDictationMode(DictationMode{"big", "Big", huge, false});
    openSheet();
    EXPECT_EQ(textIn(3, "modeDescription"), huge.left(50) + "...");
    hover(3);
    openEditor(inRow(3, "editButton"));
    // Comparing lengths is enough to notice a shortened prompt, and a failure does not print a
    // megabyte of text.
    EXPECT_EQ(inEditor("promptEditor")->property("text").toString().size(), huge.size());
}

} // namespace
