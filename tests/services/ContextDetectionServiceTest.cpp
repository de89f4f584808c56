/*
 * Checks how the context is chosen and how the permission check reads an application, with a fake
 * probe, a fake pasteboard and a selection supplied by a lambda. detectContext takes the
 * selection, then reads the page, document or message where the application in front allows it,
 * and falls back to the selection, then the clipboard, then nothing. probeApplication does just
 * the read. The fixture's members are shared by the rows of a table, so each row sets or clears
 * what it depends on.
 */
#include <gtest/gtest.h>

#include "services/ContextDetectionService.h"
#include "support/FakeContextProbe.h"
#include "support/FakePasteboard.h"
#include "support/LogCapture.h"
#include "support/TaskOutcome.h"
#include "support/VirtualScheduler.h"

namespace {

using Answer = ContextProbe::Answer;

const AppInfo firefox{"Firefox", "org.mozilla.firefox"};
const AppInfo chrome{"Google Chrome", "com.google.Chrome"};
const AppInfo vivaldi{"Vivaldi", "com.vivaldi.Vivaldi"};
// This entry pairs the name Evince with the identifier com.apple.Preview. The probe records the
// identifier, so the expected calls name com.apple.Preview.
const AppInfo evince{"Evince", "com.apple.Preview"};
const AppInfo mail{"Mail", "com.apple.mail"};
const AppInfo spark{"Spark", "com.readdle.sparkmac"};
const AppInfo editor{"gedit", ""};

// needsPermission and probed are separate because they can differ: Vivaldi is not probed and yet
// asks for permission.
struct Case {
    const char* what;
    std::optional<AppInfo> front;
    Answer answer;
    std::optional<QString> selection;
    std::optional<QString> clipboard;
    ContextType expected;
    bool needsPermission;
    bool probed;
};

class ContextDetectionServiceTest : public ::testing::Test {
protected:
    // Builds a new service for each call, so nothing carries over between looks except the
    // fixture's fakes. A task that ends without a value gives a default context, which the
    // caller's checks then compare.
    AppContext detect()
    {
        ContextDetectionService service(
            probe,
            [this](bool) {
                // Runs in the middle of the selection copy, which lets a test move the clock or
                // check the order of steps at that point.
                if (whileSelecting)
                    whileSelecting();
                return selection;
            },
            pasteboard);
        const TaskOutcome<AppContext> outcome = finish(service.detectContext());
        return outcome.value.value_or(AppContext{});
    }

    FakeContextProbe probe;
    FakePasteboard pasteboard;
    std::optional<QString> selection;
    std::function<void()> whileSelecting;
    LogCapture log;
};

TEST_F(ContextDetectionServiceTest, DecidesTheContextFromTheProbeTheSelectionAndTheClipboard)
{
    const QUrl page(QStringLiteral("https://example.com/a?b=1"));
    const Answer ok{{}, 0, "https://example.com/a?b=1\n"};
    const Answer failed{{}, 1, "no new clipboard owner"};
    const Case cases[] = {
        {"nothing in front", std::nullopt, ok, std::nullopt, "clip", ContextType::clipboard, false, false},
        {"browser, text selected", firefox, ok, "words", "clip", ContextType::browserPage(page), false, true},
        {"browser fails, text selected", chrome, failed, "words", {}, ContextType::textSelection, true, true},
        {"probe could not start", chrome, {"no display", 0, {}}, {}, {}, ContextType::empty, true, true},
        {"Vivaldi is never probed", vivaldi, ok, {}, "clip", ContextType::clipboard, true, false},
        {"copied page text", firefox, {{}, 0, "Some words of the page"}, {}, {}, ContextType::empty, true, true},
        {"relative address", firefox, {{}, 0, "example.com/a"}, {}, {}, ContextType::empty, true, true},
        {"search terms", firefox, {{}, 0, "cheap flights"}, {}, {}, ContextType::empty, true, true},
        {"not a web address", firefox, {{}, 0, "ftp://example.com/"}, {}, {}, ContextType::empty, true, true},
        {"no host", firefox, {{}, 0, "https:///path"}, {}, {}, ContextType::empty, true, true},
        {"not UTF-8", firefox, {{}, 0, "https://a.org/\xff"}, {}, {}, ContextType::empty, true, true},
        {"empty output", firefox, {{}, 0, "  \n"}, {}, "clip", ContextType::clipboard, true, true},
        {"PDF path", evince, {{}, 0, "/tmp/a b.pdf\n"}, "x", {}, ContextType::pdfDocument("/tmp/a b.pdf"), false,
         true},
        {"PDF fails", evince, failed, {}, {}, ContextType::empty, true, true},
        {"mail, no message", mail, {{}, 0, ""}, {}, {}, ContextType::empty, true, true},
        {"mail message", mail, {{}, 0, " Hi |||Ann|||Body|||rest"}, {}, {}, ContextType::emailMessage("Hi"), false,
         true},
        {"mail, empty body", mail, {{}, 0, "Hi|||Ann|||  "}, "sel", {}, ContextType::textSelection, true, true},
        {"mail, two pieces", mail, {{}, 0, "Hi|||Ann"}, {}, {}, ContextType::empty, true, true},
        {"Spark is never probed", spark, ok, {}, {}, ContextType::empty, true, false},
        {"blank selection counts", editor, ok, "   ", "clip", ContextType::textSelection, false, false},
        {"empty selection does not", editor, ok, "", "clip", ContextType::clipboard, false, false},
        {"empty clipboard", editor, ok, {}, "", ContextType::empty, false, false},
    };
    for (const Case& c : cases) {
        probe.front = c.front;
        probe.answer = c.answer;
        // The probe adds to this list, so it is emptied for each row; otherwise a row that must
        // not probe would see the call of the row before.
        probe.asked.clear();
        selection = c.selection;
        // An absent clipboard and one that holds an empty string are different inputs, so the old
        // text is cleared and a string is set only when the row has one.
        pasteboard.clear();
        if (c.clipboard)
            pasteboard.setString(*c.clipboard);
        const AppContext context = detect();
        EXPECT_EQ(context.contextType, c.expected) << c.what << ": " << context.contextType.description().toStdString();
        EXPECT_EQ(context.needsPermission, c.needsPermission) << c.what;
        EXPECT_EQ(!probe.asked.isEmpty(), c.probed) << c.what;
        // The selection is passed on as it was read, even where a page decides the context or
        // where an empty string does not count as a selection.
        EXPECT_EQ(context.selectedText, c.selection) << c.what;
        EXPECT_EQ(context.browserURL.has_value(), c.expected.kind() == ContextType::browser) << c.what;
        EXPECT_EQ(context.documentPath.has_value(), c.expected.kind() == ContextType::pdf) << c.what;
        EXPECT_EQ(context.frontmostApp.name, c.front ? c.front->name : QStringLiteral("Unknown")) << c.what;
    }
}

TEST_F(ContextDetectionServiceTest, KeepsAMessageWithAnEmptyBodyAndCutsTheBodyAtTheSeparator)
{
    probe.front = mail;
    probe.answer = {{}, 0, "Hi|||Ann|||"};
    // Only emailContent is compared here. The table above shows that a message whose body is blank
    // does not decide the context.
    EXPECT_EQ(detect().emailContent, (EmailContent{"Hi", "Ann", ""}));
    probe.answer = {{}, 0, "Hi|||Ann|||first|||second"};
    EXPECT_EQ(detect().emailContent, (EmailContent{"Hi", "Ann", "first"}));
}

TEST_F(ContextDetectionServiceTest, LogsEachStepOfABrowserDetection)
{
    probe.front = firefox;
    probe.answer = {{}, 0, "https://example.com/\n"};
    // 60 characters go past the 50 that the log shows, so the line ends in three dots. The page
    // still decides the context.
    selection = QString(60, u'x');
    detect();
    EXPECT_EQ(log.withPrefix("[ContextDetection]"),
              QStringList({"[ContextDetection] Frontmost app: Firefox (org.mozilla.firefox)",
                           "[ContextDetection] isBrowser: true, isPDFViewer: false, isEmailClient: false",
                           "[ContextDetection] Attempting to get browser URL...",
                           "[ContextDetection] Got URL via osascript: https://example.com/",
                           "[ContextDetection] Browser URL result: https://example.com/",
                           "[ContextDetection] Has selected text: " + QString(50, u'x') + "...",
                           "[ContextDetection] Final context type: browser(https://example.com/), needsPermission: "
                           "false"}));
}

TEST_F(ContextDetectionServiceTest, LogsAFailedProbeWithItsStatusAndOutput)
{
    probe.front = evince;
    probe.answer = {{}, 1, "  no PDF open \n"};
    detect();
    // mid(2) passes over the two lines on the application and its kind. The output is logged
    // without its outer blanks.
    EXPECT_EQ(log.withPrefix("[ContextDetection]").mid(2),
              QStringList({"[ContextDetection] Attempting to get PDF path...",
                           "[ContextDetection] osascript failed with status 1: no PDF open",
                           "[ContextDetection] PDF path result: nil",
                           "[ContextDetection] PDF path failed - permission needed",
                           "[ContextDetection] Final context type: empty, needsPermission: true"}));
}

// The user keeps the shortcut down for 2.5 s and the copy of the selection takes 0.4 s: the
// read of the page still gets all the look's time, and nothing is read before the keys came up.
TEST_F(ContextDetectionServiceTest, TheReadsTimeCountsFromTheSelectionCopiedOnceTheShortcutsKeysAreUp)
{
    // The hooks below advance this clock, so the 2500 ms and the 400 ms pass at known points
    // without real waiting.
    ScopedScheduler clock;
    bool keysUp = false;
    probe.keysReleased = [&] {
        clock->advance(2500);
        keysUp = true;
        return true;
    };
    whileSelecting = [&] {
        EXPECT_TRUE(keysUp);
        clock->advance(400);
    };
    probe.front = firefox;
    probe.answer = {{}, 0, "https://example.com/"};

    const AppContext context = detect();

    EXPECT_EQ(context.browserURL, QUrl("https://example.com/"));
    ASSERT_TRUE(probe.readTimeMs.has_value());
    // The margin of 200 ms is smaller than either delay. Had just the 400 ms of the copy been
    // taken off, at most the limit less 400 would be left and this check would fail.
    EXPECT_GT(*probe.readTimeMs, ContextDetectionService::detectionLimitMs - 200);
    EXPECT_LE(*probe.readTimeMs, ContextDetectionService::detectionLimitMs);
}

// Where no access to an application can be granted, a read that failed is only a page or a
// document that could not be read: the menu offers the selection or the clipboard, never an
// access to enable.
TEST_F(ContextDetectionServiceTest, AFailedReadAsksForAccessOnlyWhereAccessCanBeGranted)
{
    // The same four situations ask for permission in the first table, where this flag keeps its
    // default.
    probe.needsAccess = false;
    pasteboard.setString(QStringLiteral("clip"));
    const struct {
        AppInfo front;
        Answer answer;
        std::optional<QString> selection;
        ContextType expected;
    } cases[] = {
        {chrome, {{}, 1, "nothing copied"}, "words", ContextType::textSelection},
        {firefox, {{}, 0, "cheap flights"}, {}, ContextType::clipboard},
        {vivaldi, {{}, 0, "https://example.com/"}, {}, ContextType::clipboard},
        {evince, {{}, 1, "no PDF file open"}, {}, ContextType::clipboard},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.front.name.toStdString());
        probe.front = c.front;
        probe.answer = c.answer;
        selection = c.selection;
        const AppContext context = detect();
        EXPECT_EQ(context.contextType, c.expected) << context.contextType.description().toStdString();
        EXPECT_FALSE(context.needsPermission);
    }
    EXPECT_TRUE(log.contains("[ContextDetection] Browser URL failed"));
    EXPECT_TRUE(log.contains("[ContextDetection] PDF path failed"));
    // The shorter line is how the longer one begins, so the longer one must be shown absent as
    // well.
    EXPECT_FALSE(log.contains("[ContextDetection] Browser URL failed - permission needed"));
}

} // namespace

namespace {

// The check behind the permission explainer's Continue: the named application must be the one
// in front and its read must give a usable address, path or message.
TEST_F(ContextDetectionServiceTest, ProbingAnApplicationSucceedsOnlyForTheNamedOneWithAUsableRead)
{
    // status is the verdict, not the probe's own exit code: search terms read with code 0 still
    // end as 1. asked is empty where the name does not match the application in front or that
    // application cannot be read, so these rows end as 1 without a read.
    const struct {
        const char* what;
        QString name;
        std::optional<AppInfo> front;
        Answer answer;
        int status;
        QString startError;
        QStringList asked;
    } cases[] = {
        {"the browser's address", "Firefox", firefox, {{}, 0, "https://a.org/x\n"}, 0, {}, {"browser org.mozilla.firefox"}},
        {"another application in front", "Firefox", chrome, {{}, 0, "https://a.org/"}, 1, {}, {}},
        {"nothing in front", "Firefox", std::nullopt, {{}, 0, "https://a.org/"}, 1, {}, {}},
        {"an empty name", "", firefox, {{}, 0, "https://a.org/"}, 1, {}, {}},
        {"search terms", "Firefox", firefox, {{}, 0, "cheap flights"}, 1, {}, {"browser org.mozilla.firefox"}},
        {"not UTF-8", "Firefox", firefox, {{}, 0, "https://a.org/\xff"}, 1, {}, {"browser org.mozilla.firefox"}},
        {"the read failed", "Firefox", firefox, {{}, 1, "nothing copied"}, 1, {}, {"browser org.mozilla.firefox"}},
        {"the read could not start", "Firefox", firefox, {"no XTest", 0, {}}, 0, "no XTest",
         {"browser org.mozilla.firefox"}},
        {"a PDF's path", "Evince", evince, {{}, 0, "/tmp/a.pdf\n"}, 0, {}, {"pdf com.apple.Preview"}},
        {"a viewer without a PDF", "Evince", evince, {{}, 0, "  "}, 1, {}, {"pdf com.apple.Preview"}},
        {"a mail client", "Mail", mail, {{}, 1, ""}, 1, {}, {"email com.apple.mail"}},
        {"an application of no particular kind", "gedit", editor, {{}, 0, "x"}, 1, {}, {}},
        {"a browser that offers no way to read it", "Vivaldi", vivaldi, {{}, 0, "https://a.org/"}, 1, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        probe.front = c.front;
        probe.answer = c.answer;
        probe.asked.clear();
        ContextDetectionService service(probe, [](bool) { return std::nullopt; }, pasteboard);
        QFuture<Answer> future = service.probeApplication(c.name);
        // Blocks this thread without running its event loop, so the answer must not depend on an
        // event handled here.
        future.waitForFinished();
        const Answer answer = future.result();
        EXPECT_EQ(answer.startError, c.startError);
        // When the read could not start, the error text is the result and the exit status is not
        // compared.
        if (c.startError.isEmpty()) {
            EXPECT_EQ(answer.exitStatus, c.status);
        }
        EXPECT_EQ(probe.asked, c.asked);
    }
}

} // namespace
