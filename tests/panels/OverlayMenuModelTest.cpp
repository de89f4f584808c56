/*
 * Checks what the overlay menu offers and where its panel opens, without showing a window.
 * Contexts built by two small helpers go through tables of cases: the static `menuItems` gives the
 * rows, while a live model given each context through `setContext` gives the header and the
 * excerpt. Another live model, with callbacks that count or record their calls, is driven by key
 * moves, hovering, clicks and Return. The last two tests feed plain rectangles and points to the
 * controller's static placement functions, so their results do not depend on the screens attached.
 */
#include <QAbstractItemModelTester>
#include <gtest/gtest.h>

#include "panels/OverlayMenuModel.h"
#include "panels/UniversalOverlayController.h"
#include "theme/IconTable.h"

namespace {

// The address goes both into `browserURL` and into the context type, so the two cannot disagree.
// Without a second argument the selection is absent, which is not the same as an empty string.
AppContext browserContext(const QString& url, std::optional<QString> selection = std::nullopt)
{
    AppContext context;
    context.frontmostApp = {"Firefox", "org.mozilla.firefox"};
    context.browserURL = QUrl(url);
    context.contextType = ContextType::browserPage(QUrl(url));
    context.selectedText = std::move(selection);
    return context;
}

// Application and address keep their defaults, so the type and the selection alone decide what a
// case shows.
AppContext ofType(ContextType type, std::optional<QString> selection = std::nullopt)
{
    AppContext context;
    context.contextType = std::move(type);
    context.selectedText = std::move(selection);
    return context;
}

// The rows as "title" for enabled rows, "(title)" for hints and "--" for separators.
QStringList rows(const QList<MenuItem>& items)
{
    // The separator test comes first, so a separator that is also marked disabled still reads "--"
    // and not as an empty hint.
    QStringList texts;
    for (const MenuItem& item : items) {
        if (item.isSeparator)
            texts.append("--");
        else if (item.isDisabled)
            texts.append("(" + item.title + ")");
        else
            texts.append(item.title);
    }
    return texts;
}

TEST(OverlayMenuModelTest, TheRowsFollowTheContext)
{
    AppContext permission;
    permission.frontmostApp = {"Safari", "com.apple.Safari"};
    permission.needsPermission = true;
    // The same blocked application with text already selected: the selection can be read without
    // access, so its rows take the place of the "Enable" row.
    AppContext permissionWithText = permission;
    permissionWithText.selectedText = "words";
    permissionWithText.contextType = ContextType::textSelection;
    AppContext email = ofType(ContextType::emailMessage("Hi"));
    // The message is held apart from the context type. The type alone, with its subject, offers
    // nothing to read aloud; only the copy with `emailContent` gets that row.
    AppContext emailWithMessage = email;
    emailWithMessage.emailContent = EmailContent{"Hi", "Ann", "Body"};
    const QString open = "Open Kelvora";
    const struct {
        const char* what;
        std::optional<AppContext> context;
        QStringList rows;
    } cases[] = {
        {"no context", std::nullopt, {open}},
        {"permission needed", permission, {"Enable Safari Access", "(Required to read articles)", "--", open}},
        {"permission needed, text selected", permissionWithText,
         {"Read selected text aloud", "Save this text", "--", open}},
        {"article, text selected", browserContext("https://example.com/blog/a-long-story", "words"),
         {"Read selected text aloud", "Save this quote", "--", "Open full article", "--", open}},
        {"search page, text selected", browserContext("https://www.google.com/search?q=x", "words"),
         {"Read selected text aloud", "Save this quote", "--", open}},
        {"video page, text selected", browserContext("https://www.youtube.com/watch?v=dQw4w9WgXcQ", "words"),
         {"Read selected text aloud", "Save this quote", "--", open}},
        {"a page", browserContext("https://example.com/"),
         {"Listen to this page", "Read in full screen calm mode", "Save to my library", "--", open}},
        {"social", browserContext("https://twitter.com/someone/status/1"),
         {"Listen to page text", "Extract & read in calm mode", "Save page to library", "--", open}},
        {"a YouTube video", browserContext("https://www.youtube.com/watch?v=dQw4w9WgXcQ"),
         {"Transcribe this video", "(Uses AI to convert speech to text)", "--", open}},
        {"YouTube's home page", browserContext("https://www.youtube.com/"),
         {"(Select text to read aloud)", "Try to extract text anyway", "--", open}},
        {"a PDF", ofType(ContextType::pdfDocument("/tmp/a.pdf")),
         {"Listen to this PDF", "Open in Kelvora", "Save to my library", "--", open}},
        {"a PDF, text selected", ofType(ContextType::pdfDocument("/tmp/a.pdf"), "x"),
         {"Read selected text aloud", "Save this quote", "--", "Listen to this PDF", "Open in Kelvora",
          "Save to my library", "--", open}},
        {"an e-mail", emailWithMessage, {"Read this email aloud", "--", open}},
        {"an e-mail without its message", email, {open}},
        {"an empty selection", ofType(ContextType::textSelection, ""), {open}},
        {"white space is a selection", ofType(ContextType::textSelection, " "),
         {"Read selected text aloud", "Save this text", "--", open}},
        {"the clipboard", ofType(ContextType::clipboard), {"Read clipboard aloud", "--", open}},
        {"nothing", ofType(ContextType::empty), {"(Select text or open a webpage)", open}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QList<MenuItem> items = OverlayMenuModel::menuItems(c.context, nullptr);
        EXPECT_EQ(rows(items), c.rows);
        for (const MenuItem& item : items) {
            // Comparing two booleans checks both directions: the read-selection row must have a
            // shortcut, and every other row, separators included, must have none.
            EXPECT_EQ(item.shortcut.has_value(), item.id == "read-selection") << item.id.toStdString();
            // Every row but a separator shows its icon.
            EXPECT_NE(IconTable().source(item.icon).isEmpty(), !item.isSeparator) << item.icon.toStdString();
        }
    }
}

TEST(OverlayMenuModelTest, TheHeaderNamesTheContextAndQuotesTheSelection)
{
    // The excerpt keeps at most 60 characters, with the dots added inside the quotes: 60 letters
    // stay whole, 61 become 60 and "...". The emoji case has 59 + 1 + 1 = 61 characters in 62 code
    // units; 60 characters are kept, which is 61 units. A cut at 60 units would split the emoji's
    // surrogate pair.
    const struct {
        const char* what;
        std::optional<AppContext> context;
        QString icon;
        QString label;
        QString excerpt;
    } cases[] = {
        {"no context", std::nullopt, "", "", ""},
        {"an article: the host whole", browserContext("https://www.example.com/blog/a-long-story"), "globe",
         "www.example.com", ""},
        {"an address with user and port", browserContext("https://ann@example.com:8443/blog/a-long-story"), "globe",
         "example.com", ""},
        {"a social page", browserContext("https://twitter.com/someone/status/1"), "globe", "twitter.com · Social", ""},
        {"a PDF", ofType(ContextType::pdfDocument("/home/a/Papers/b c.pdf")), "doc.fill", "b c.pdf", ""},
        {"an e-mail", ofType(ContextType::emailMessage("Hello")), "envelope.fill", "Hello", ""},
        {"an e-mail without subject", ofType(ContextType::emailMessage("")), "envelope.fill", "Email", ""},
        {"60 characters", ofType(ContextType::textSelection, QString(60, u'a')), "text.cursor", "Selected text",
         "\"" + QString(60, u'a') + "\""},
        {"61 characters", ofType(ContextType::textSelection, QString(61, u'a')), "text.cursor", "Selected text",
         "\"" + QString(60, u'a') + "...\""},
        {"a character of two code units counts once",
         ofType(ContextType::textSelection, QString(59, u'a') + QString::fromUtf8("😀") + "b"), "text.cursor",
         "Selected text", "\"" + QString(59, u'a') + QString::fromUtf8("😀") + "...\""},
        {"the clipboard", ofType(ContextType::clipboard), "doc.on.clipboard", "Clipboard content", ""},
        {"nothing", ofType(ContextType::empty), "questionmark.circle", "No content detected", ""},
    };
    // One model serves all cases in turn, so `setContext` must also clear what the previous case
    // left: the clipboard case follows a quoted selection and expects an empty excerpt.
    OverlayMenuModel menu(nullptr, {});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        menu.setContext(c.context);
        EXPECT_EQ(menu.contextIcon(), c.icon);
        // Ties the expected names to the icon table, so a header cannot name an icon that has no
        // source. Only the case without a context expects an empty name.
        EXPECT_EQ(IconTable().source(c.icon).isEmpty(), c.icon.isEmpty()) << "an icon for the header";
        EXPECT_EQ(menu.contextLabel(), c.label);
        EXPECT_EQ(menu.excerpt(), c.excerpt);
    }
}

// The selection skips separators and hints, round the ends; from a row that cannot be chosen
// any key goes to the first one that can.
TEST(OverlayMenuModelTest, TheSelectionMovesAmongTheRowsThatCanBeChosen)
{
    int hides = 0;
    int resets = 0;
    QString enabled;
    // The callbacks are, in order, hide, reset and enable access, the last one given the
    // application's name.
    OverlayMenuModel menu(nullptr, {[&] { ++hides; }, [&] { ++resets; }, [&](const QString& name) { enabled = name; }});
    // Listens to the model's signals from here on and aborts the run if a context change breaks
    // the item model's rules.
    QAbstractItemModelTester tester(&menu, QAbstractItemModelTester::FailureReportingMode::Fatal);

    // Listen, Read, Save, --, Open Kelvora.
    menu.setContext(browserContext("https://example.com/"));
    EXPECT_EQ(menu.selectedIndex(), 0);
    // Up from row 0 wraps to 4 and Down wraps back to 0. The three further steps go 1, 2, 4,
    // passing the separator at 3. That makes five moves and five resets, so setting the context
    // must not have caused one.
    menu.moveSelection(-1);
    EXPECT_EQ(menu.selectedIndex(), 4);
    menu.moveSelection(+1);
    EXPECT_EQ(menu.selectedIndex(), 0);
    menu.moveSelection(+1);
    menu.moveSelection(+1);
    menu.moveSelection(+1);
    EXPECT_EQ(menu.selectedIndex(), 4);
    EXPECT_EQ(resets, 5);
    // The pointer on the separator selects it; Down then goes to the first row, not the next.
    menu.enterRow(3);
    EXPECT_EQ(menu.selectedIndex(), 3);
    EXPECT_EQ(menu.hoveredIndex(), 3);
    // Cleared so that only the next key counts. The jump away from the separator is expected to
    // leave the reset callback uncalled, unlike an ordinary move.
    resets = 0;
    menu.moveSelection(+1);
    EXPECT_EQ(menu.selectedIndex(), 0);
    EXPECT_EQ(resets, 0);
    menu.leaveRow(3);
    EXPECT_EQ(menu.hoveredIndex(), -1);

    // A hint first: Return does nothing, the first key selects the first enabled row.
    menu.setContext(browserContext("https://www.youtube.com/"));
    menu.executeSelectedItem();
    menu.clickRow(0);
    EXPECT_EQ(hides, 0);
    // Up is used on purpose: wrapping backwards from the hint would end on the last row, 3, but
    // the rule for rows that cannot be chosen gives row 1 whatever the direction.
    menu.moveSelection(-1);
    EXPECT_EQ(menu.selectedIndex(), 1);

    // Enable access: the overlay goes, then the explainer comes for that application.
    AppContext permission;
    permission.frontmostApp = {"Firefox", "org.mozilla.firefox"};
    permission.needsPermission = true;
    menu.setContext(permission);
    // Row 0, the "Enable" row, is already selected by `setContext`, so no key is needed first.
    // `hides` was still 0 until here, so the single hide comes from this row.
    menu.executeSelectedItem();
    EXPECT_EQ(hides, 1);
    EXPECT_EQ(enabled, "Firefox");
}

TEST(OverlayMenuModelTest, ThePanelOpensBesideThePointerInsideTheWorkArea)
{
    const QRect screen(0, 0, 1280, 1000);
    const QSize size(280, 300);
    // Right of the pointer the gap is 10: 100 + 10 = 110. At x = 1200 the panel would end at 1490,
    // past 1280, so it goes left: 1200 - 10 - 280 = 910. Below, the gap is 10 too, but above it is
    // 20: at y = 900 the origin is 900 - 300 - 20 = 580.
    const struct {
        const char* what;
        QPoint pointer;
        QRect visible;
        QPoint origin;
    } cases[] = {
        {"right of and below", {100, 100}, screen, {110, 110}},
        {"near the right edge: left of it", {1200, 100}, screen, {910, 110}},
        {"no room either side", {200, 100}, QRect(0, 0, 300, 1000), {10, 110}},
        {"near the bottom: above it", {100, 900}, screen, {110, 580}},
        {"no room above either", {100, 250}, QRect(0, 0, 1280, 400), {110, 10}},
        {"a second screen", {1500, 50}, QRect(1280, 0, 1024, 768), {1510, 60}},
        {"a work area below a panel", {100, 30}, QRect(0, 40, 1280, 960), {110, 40}},
        {"on a bottom bar taller than the gap", {100, 990}, QRect(0, 0, 1280, 952), {110, 652}},
        {"left where an unplugged screen was", {1500, 50}, QRect(0, 32, 1280, 768), {1000, 60}},
    };
    // When neither side fits, the result is pulled into the work area. On the 300 wide area, left
    // of the pointer would be 200 - 290 = -90, and the panel starts at 10 instead. With the
    // pointer at 1500 beyond a 1280 wide area, even the left side, 1210, sticks out, so the panel
    // ends at the edge: 1280 - 280 = 1000.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(UniversalOverlayController::panelOrigin(c.pointer, size, c.visible), c.origin);
    }
}

// Each placing asks which screens are attached: with the one under the pointer unplugged, the
// next opening goes to the primary, or to whichever screen is left.
TEST(OverlayMenuModelTest, ThePanelOpensOnTheScreenUnderThePointerElseThePrimary)
{
    using Screen = UniversalOverlayController::ScreenArea;
    // Each screen has its whole area first and then the part left free: the laptop loses 32 pixels
    // at the top, the monitor 40 at the bottom. The two differ, so returning the whole area by
    // mistake would fail the cases.
    const Screen laptop{QRect(0, 0, 1280, 800), QRect(0, 32, 1280, 768)};
    const Screen monitor{QRect(1280, 0, 1920, 1080), QRect(1280, 0, 1920, 1040)};
    const struct {
        const char* what;
        QPoint pointer;
        QList<Screen> screens;
        QRect workArea;
    } cases[] = {
        {"under the pointer: the second screen", {1500, 50}, {laptop, monitor}, monitor.available},
        {"under the pointer: the primary", {100, 100}, {laptop, monitor}, laptop.available},
        {"the second unplugged: the primary", {1500, 50}, {laptop}, laptop.available},
        {"the primary unplugged: the one left", {100, 100}, {monitor}, monitor.available},
        {"none attached", {100, 100}, {}, QRect()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The point (100, 100) lies outside the monitor, which begins at x = 1280, yet the
        // monitor's free area is the answer when it is the sole screen. An empty list gives a null
        // rectangle.
        EXPECT_EQ(UniversalOverlayController::workArea(c.pointer, c.screens), c.workArea);
    }
}

} // namespace
