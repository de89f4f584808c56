/*
 * Drives a connection card and the alert that follows it on a live X11 session, with a child
 * process playing the application to connect to. The usual path is to show the card through the
 * fixture's controller, wait until it is exposed, click an item through XTest, then read and
 * answer the message box held by the shared alert presenter. Continue closes the card and runs the
 * probe callback, and the completion callback runs after the success alert is answered, while Not
 * now ends without an alert or a completion. Windows, focus and alerts change asynchronously, so
 * steps wait on conditions, and items are looked up in whichever card is current at that moment.
 * Window state is read both from Qt and over a separate X connection, so that what the server
 * really shows is checked too.
 */
#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QGuiApplication>
#include <QLabel>
#include <QMessageBox>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>

#include "BuildOutputs.h"
#include "app/QmlModule.h"
#include "foundation/Scheduler.h"
#include "models/AppSettings.h"
#include "panels/FloatingPanelWindow.h"
#include "panels/PermissionExplainerController.h"
#include "theme/Theme.h"
#include "platform/XTestInjector.h"
#include "platform/linux/MessageBoxAlertPresenter.h"
#include "platform/linux/X11KeyboardGrab.h"
#include "support/BusyTerminal.h"
#include "support/FakeContextProbe.h"
#include "support/FakePasteboard.h"
#include "support/LogCapture.h"
#include "support/PanelEdges.h"
#include "support/ProcessWindows.h"
#include "support/QuickWindowHost.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TextFieldProcess.h"
#include "support/X11ContextDetection.h"

namespace {

// XCB replies are allocated with malloc and belong to the caller. The deleter type is a plain
// function pointer, so `&std::free` has to be passed whenever one is constructed.
template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

// A single `arg` call fills both places marked %1, so the tests build the whole expected text from
// one name.
const QString failureBody = QStringLiteral(
    "Kelvora could not read the page or document in \"%1\".\n\n1. Bring \"%1\" to the front with the page or document "
    "open\n2. Press Super+E again\n3. Or select the text you want and press Super+E");

// Keeps Qt events running while it polls, which a plain sleep would not, and returns as soon as
// the condition holds. After 15 seconds it gives false, so callers have to check the result.
bool waitFor(const std::function<bool()>& done)
{
    return QTest::qWaitFor(done, 15000);
}

// The fake browser, Firefox ESR by its window class, in front with the keyboard focus.
class FakeBrowser : public TextFieldProcess {
public:
    explicit FakeBrowser(const QStringList& arguments = {})
        : TextFieldProcess(QStringLiteral(KELVORA_FAKE_BROWSER_BINARY), arguments)
    {
    }
};

// The explainer on the test session's desktop in front of another application, checking it
// with the program's own context detection, its alerts real message boxes; clicked through
// XTest as a user would.
class PermissionExplainerX11Test : public ::testing::Test {
protected:
    // Skipping here returns from SetUp and keeps the test body from running. The fixture's members
    // are already constructed by then, so their constructors run on other platforms as well.
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        registerKelvoraQmlModule();
    }
    // A failed ASSERT leaves a test body early, possibly with a card or an application-modal box
    // still open. Both are closed here while the controller and the presenter are still alive.
    void TearDown() override
    {
        explainer.dismiss();
        if (QMessageBox* box = alerts.current())
            box->close();
    }

    // The panel may not exist yet right after show(), so its existence is tested before its window
    // is touched. A card that is already on screen satisfies this at once, so a test that replaces
    // a card must first wait for the pointer to change. Returns null on timeout.
    FloatingPanelWindow* waitForCard()
    {
        if (!waitFor([&] { return explainer.panel() && explainer.panel()->quickWindow()->isExposed(); }))
            return nullptr;
        return explainer.panel();
    }
    // Gives null when there is no card, so callers that dereference the result directly rely on an
    // earlier waitForCard().
    QQuickItem* cardItem(const QString& name) const
    {
        return explainer.panel() ? QuickWindowHost::find(explainer.panel()->quickWindow()->contentItem(), name) : nullptr;
    }
    // Where the card belongs: 340 wide, as tall as what it holds, centred on the work area.
    static QRect centredFrame(FloatingPanelWindow& card)
    {
        // A fractional implicit height is rounded up so that nothing is cut off: 411.2 becomes
        // 412.
        QRect frame(QPoint(), QSize(340, int(std::ceil(card.content()->implicitHeight()))));
        frame.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
        return frame;
    }
    // Measured from the card's content item, so the numbers do not depend on where the card is on
    // the screen. A missing item gives an empty rectangle, which the width check in the icon row
    // test would reject.
    QRectF onCard(const QString& name) const
    {
        QQuickItem* item = cardItem(name);
        return item ? item->mapRectToItem(explainer.panel()->content(), item->boundingRect()) : QRectF();
    }
    // Takes screen coordinates, so callers map an item's or button's centre to global first.
    void click(QPoint at) { user.click(at.x(), at.y()); }
    // The ASSERT only leaves this helper, not the test that called it. The test goes on and fails
    // at its next wait, because nothing was clicked.
    void clickItem(const QString& name)
    {
        QQuickItem* item = cardItem(name);
        ASSERT_TRUE(item) << name.toStdString();
        click(item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint());
    }
    // A box that exists but is not yet visible cannot be clicked, so both are required.
    QMessageBox* waitForAlert()
    {
        if (!waitFor([&] { return alerts.current() && alerts.current()->isVisible(); }))
            return nullptr;
        return alerts.current();
    }
    static QStringList buttonTexts(QMessageBox* box)
    {
        QStringList texts;
        for (QAbstractButton* button : box->buttons())
            texts.append(button->text());
        return texts;
    }
    // Answers the alert with its button `text`, clicked as a user would.
    void answer(QMessageBox* box, const QString& text)
    {
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == text) {
                // Once the click lands the presenter drops its current box, so `box` must not be
                // used after this wait. That is also why the loop returns at once.
                click(button->mapToGlobal(button->rect().center()));
                ASSERT_TRUE(waitFor([&] { return !alerts.current(); }));
                return;
            }
        }
        // Reached when no button carries the text. The failure is not fatal, and the box stays
        // open until TearDown closes it.
        ADD_FAILURE() << "no button " << text.toStdString();
    }
    // The leading `::` is needed: inside the class the plain name would find this one-argument
    // member and hide the free function.
    bool isViewable(xcb_window_t window) const { return ::isViewable(x, window); }
    // Asks the X server whether the window bypasses the window manager. An error, such as a window
    // that is already gone, yields no reply and counts as false.
    bool isOverrideRedirect(xcb_window_t window) const
    {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), window), nullptr), &std::free);
        return attributes && attributes->override_redirect;
    }

    // Members are destroyed in reverse order, so the controller below goes before the presenter it
    // refers to and before the detection its probe callback reads through `this`. Keep these two
    // above it.
    X11ContextDetection detection;
    MessageBoxAlertPresenter alerts{Theme::shared()};
    PermissionExplainerController explainer{
        applicationQmlEngine(), Scheduler::shared(), alerts,
        [this](const QString& name) { return detection.service.probeApplication(name); }, &X11KeyboardGrab::instance()};
    // Raised by countCompletion, which tests hand to show(). It tells "answered after success"
    // from every other ending.
    int completions = 0;
    PermissionExplainerController::Completion countCompletion = [this] { ++completions; };
    XcbConnection x;
    XTestInjector user;
    LogCapture log;
};

TEST_F(PermissionExplainerX11Test, TheCardFloatsCentredWithoutTheFocusAndContinueConnects)
{
    FakeBrowser firefox;
    ASSERT_TRUE(firefox.isReady());
    // Recorded before the card appears. The same window must still hold the focus while the card
    // is up and after it has closed.
    const std::optional<xcb_window_t> focus = x.focusWindow();
    ASSERT_TRUE(focus);

    explainer.show(QStringLiteral("Firefox"), countCompletion);
    FloatingPanelWindow* card = waitForCard();
    ASSERT_TRUE(card);
    const xcb_window_t id = xcb_window_t(card->quickWindow()->winId());
    // Being mapped and having the final geometry can reach the server at different moments, so
    // both are polled together. The expected frame is worked out anew on every poll, because the
    // content's implicit height may still be settling.
    ASSERT_TRUE(waitFor([&] { return isViewable(id) && frameOnServer(x, id) == centredFrame(*card); }));
    EXPECT_TRUE(isOverrideRedirect(id));
    EXPECT_EQ(x.focusWindow(), focus);
    EXPECT_EQ(cardItem("explainerTitle")->property("text").toString(), "Connect to Firefox");

    clickItem(QStringLiteral("continueButton"));
    ASSERT_TRUE(waitFor([&] { return !explainer.panel(); }));
    EXPECT_EQ(x.focusWindow(), focus);
    QMessageBox* alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "Connected to Firefox!");
    EXPECT_EQ(alert->informativeText(), "You can now use Super+E to read articles. Try it now!");
    EXPECT_EQ(buttonTexts(alert), QStringList{"Got it"});
    EXPECT_TRUE(alert->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    EXPECT_EQ(alert->windowModality(), Qt::ApplicationModal);
    // The exact list shows that the browser received one round of keys, with nothing before or
    // after it.
    EXPECT_EQ(firefox.keys(), QStringList({"Ctrl+L", "Ctrl+C"}));
    // Still 0 while the alert is open: the completion waits for the user's answer, and the count
    // below becomes 1 only then.
    EXPECT_EQ(completions, 0);

    answer(alert, QStringLiteral("Got it"));
    EXPECT_EQ(completions, 1);
}

TEST_F(PermissionExplainerX11Test, NotNowClosesTheCardAndDoesNothingElse)
{
    FakeBrowser firefox;
    ASSERT_TRUE(firefox.isReady());
    explainer.show(QStringLiteral("Firefox"), countCompletion);
    ASSERT_TRUE(waitForCard());
    clickItem(QStringLiteral("notNowButton"));
    ASSERT_TRUE(waitFor([&] { return !explainer.panel(); }));
    EXPECT_FALSE(alerts.current());
    EXPECT_EQ(completions, 0);
    // No keys arrived, so closing the card this way did not start a probe of the browser.
    EXPECT_TRUE(firefox.keys().isEmpty());
}

TEST_F(PermissionExplainerX11Test, AnApplicationThatCannotBeReadGetsTheStepsAndNoCompletion)
{
    // The argument makes the child process the application that cannot be read, so the same
    // Continue click ends in the warning.
    FakeBrowser firefox({"--no-copy"});
    ASSERT_TRUE(firefox.isReady());
    explainer.show(QStringLiteral("Firefox"), countCompletion);
    ASSERT_TRUE(waitForCard());
    clickItem(QStringLiteral("continueButton"));
    QMessageBox* alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->icon(), QMessageBox::Warning);
    EXPECT_EQ(alert->text(), "One More Step");
    EXPECT_EQ(alert->informativeText(), failureBody.arg("Firefox"));
    EXPECT_EQ(buttonTexts(alert), QStringList{"OK"});
    answer(alert, QStringLiteral("OK"));
    // Checked after the alert has been answered, since that is when a success would have counted.
    EXPECT_EQ(completions, 0);
}

TEST_F(PermissionExplainerX11Test, ASecondShowReplacesTheCardOnScreen)
{
    FakeBrowser firefox;
    ASSERT_TRUE(firefox.isReady());
    explainer.show(QStringLiteral("Firefox"), countCompletion);
    FloatingPanelWindow* first = waitForCard();
    ASSERT_TRUE(first);
    // The window id is kept as a plain number because the first card is destroyed later, while the
    // server can still be asked about its id.
    const xcb_window_t firstId = xcb_window_t(first->quickWindow()->winId());
    // Becomes null when the card is deleted. The raw pointer `first` serves only for comparison
    // from here on and must not be dereferenced.
    QPointer<FloatingPanelWindow> firstCard(first);

    explainer.show(QStringLiteral("Evince"), countCompletion);
    // waitForCard() alone could return the first card, which is already exposed, so a different
    // panel is awaited first.
    ASSERT_TRUE(waitFor([&] { return explainer.panel() && explainer.panel() != first; }));
    ASSERT_TRUE(waitForCard());
    EXPECT_TRUE(waitFor([&] { return firstCard.isNull(); }));
    EXPECT_FALSE(isViewable(firstId));
    EXPECT_EQ(cardItem("explainerTitle")->property("text").toString(), "Connect to Evince");
    // Counts visible top-level windows by title, which would also reveal a leftover card that the
    // controller no longer points to.
    int shown = 0;
    for (QWindow* window : QGuiApplication::topLevelWindows())
        shown += window->isVisible() && window->title() == QLatin1String("Kelvora") ? 1 : 0;
    EXPECT_EQ(shown, 1);

    clickItem(QStringLiteral("notNowButton"));
    ASSERT_TRUE(waitFor([&] { return !explainer.panel(); }));
    EXPECT_FALSE(alerts.current());
}

// Names come from other applications' windows: whatever they hold is shown as it is, and
// never runs.
TEST_F(PermissionExplainerX11Test, StrangeNamesAreShownAsTextAndEndInTheSteps)
{
    QTemporaryDir folder;
    const QString previous = QDir::currentPath();
    // A name that ran as a script would create its file relative to the working directory, so that
    // is moved to an empty temporary folder where the file can be looked for at the end.
    QDir::setCurrent(folder.path());
    FakeBrowser firefox;
    ASSERT_TRUE(firefox.isReady());
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    // Each case pairs a name with the placeholder symbol expected for it. Only the browser name
    // gets the globe; markup that merely contains a browser's name gets the general symbol.
    const struct {
        const char* what;
        QString name;
        QString symbol;
    } cases[] = {
        {"a script in the name", R"(Foo" to do shell script "touch pwned)", "app"},
        {"markup", "<b>Firefox</b><img src=x>", "app"},
        {"an empty name", "", "app"},
        {"10 KB", QString(10 * 1024, u'W'), "app"},
        {"a browser's placeholder", "Edge", "globe"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        explainer.show(c.name, countCompletion);
        ASSERT_TRUE(waitForCard());
        QQuickItem* title = cardItem("explainerTitle");
        EXPECT_EQ(title->property("text").toString(), "Connect to " + c.name);
        // The drawn text must fit the title's own width even for the 10 KB name, with one pixel
        // allowed for rounding.
        EXPECT_LE(title->property("contentWidth").toReal(), title->width() + 1);
        EXPECT_EQ(explainer.panel()->content()->property("placeholderSymbol").toString(), c.symbol);
        clickItem(QStringLiteral("continueButton"));
        QMessageBox* alert = waitForAlert();
        ASSERT_TRUE(alert);
        EXPECT_EQ(alert->text(), "One More Step");
        // The 10,240-character name skips the exact text comparison. For it, the check that the
        // box fits the work area is the one that matters.
        if (c.name.size() < 100) {
            EXPECT_EQ(alert->informativeText(), failureBody.arg(c.name));
        }
        EXPECT_TRUE(screen.contains(alert->frameGeometry())) << alert->frameGeometry().width();
        // The alert has to be gone before the next round, or waitForAlert() would pick up this one
        // again.
        answer(alert, QStringLiteral("OK"));
    }
    EXPECT_EQ(completions, 0);
    EXPECT_FALSE(QFile::exists(folder.filePath("pwned")));
    QDir::setCurrent(previous);
}

// A check that cannot even start still answers the user, who pressed Continue.
TEST_F(PermissionExplainerX11Test, ACheckThatCannotStartIsLoggedAndShownAsAFailure)
{
    // The fake probe reports the browser in front but answers with an error text, so the check
    // fails without any window or key being involved.
    FakeContextProbe probe;
    probe.front = AppInfo{"Firefox", "org.mozilla.firefox"};
    probe.answer = {QStringLiteral("no XTest on this display"), 0, {}};
    FakePasteboard pasteboard;
    ContextDetectionService service(probe, [](bool) { return std::nullopt; }, pasteboard);
    // A second controller that uses the fixture's presenter, so waitForAlert() and answer() work
    // for it too. Its callback holds `service` by reference, which is why the service is declared
    // before it.
    PermissionExplainerController unstartable(applicationQmlEngine(), Scheduler::shared(), alerts,
                                              [&](const QString& name) { return service.probeApplication(name); }, nullptr);
    unstartable.show(QStringLiteral("Firefox"), countCompletion);
    // Existence is enough here, without waiting for exposure, because Continue is called directly
    // instead of being clicked.
    ASSERT_TRUE(waitFor([&] { return unstartable.panel() != nullptr; }));
    unstartable.onContinue(unstartable.panel());
    // The panel is gone as soon as onContinue() returns, so no wait is needed.
    EXPECT_FALSE(unstartable.panel());
    QMessageBox* alert = waitForAlert();
    ASSERT_TRUE(alert);
    EXPECT_EQ(alert->text(), "One More Step");
    // The end of the logged line is the error text placed in `probe.answer` above, so the reason
    // reaches the log while the user sees the general steps.
    EXPECT_TRUE(log.contains("[PermissionExplainer] Failed to run osascript: no XTest on this display"));
    answer(alert, QStringLiteral("OK"));
    EXPECT_EQ(completions, 0);
}

} // namespace

namespace {

// The icon comes from the application's desktop entry, found by its window classes: by the
// entry's file name or its StartupWMClass.
TEST_F(PermissionExplainerX11Test, TheCardShowsTheIconOfTheApplicationsDesktopEntry)
{
    QTemporaryDir data;
    ASSERT_TRUE(QDir(data.path()).mkpath("applications"));
    // A real picture is written, since the last check needs the card's image to load and not
    // merely to be given a path.
    QImage picture(64, 64, QImage::Format_ARGB32);
    picture.fill(Qt::red);
    const QString iconPath = data.filePath("browser.png");
    ASSERT_TRUE(picture.save(iconPath));
    // The ASSERT returns from the lambda only. The file is closed when `entry` goes out of scope,
    // so its text is on disk before any lookup reads it.
    const auto write = [&](const QString& file, const QByteArray& text) {
        QFile entry(data.filePath("applications/" + file));
        ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
        entry.write(text);
    };
    // Found through the last part of the dotted file name, as it has no StartupWMClass.
    write("org.example.Okular.desktop", "[Desktop Entry]\nName=Okular\nIcon=" + iconPath.toUtf8() + "\n");
    // Neither the file name nor the Name key matches the name looked up, so only the window class
    // can lead here. The Icon key in the later action group must not replace the one in the main
    // group.
    write("browser.desktop", "[Desktop Entry]\nName=Browser\nStartupWMClass=Navigator\nIcon=" + iconPath.toUtf8() +
                                 "\n[Desktop Action new]\nIcon=other\n");
    // The class matches but the icon file does not exist, and the lookup must then give no icon
    // instead of a dead path.
    write("missing.desktop", "[Desktop Entry]\nStartupWMClass=zathura\nIcon=/nowhere/zathura.png\n");
    const ScopedEnvironmentVariable dataHome("XDG_DATA_HOME", data.path().toUtf8());

    EXPECT_EQ(PermissionExplainerController::appIcon("Firefox"), iconPath);
    EXPECT_EQ(PermissionExplainerController::appIcon("Okular"), iconPath);
    EXPECT_EQ(PermissionExplainerController::appIcon("Zathura"), std::nullopt);
    EXPECT_EQ(PermissionExplainerController::appIcon("Unlisted"), std::nullopt);

    explainer.show(QStringLiteral("Firefox"));
    ASSERT_TRUE(waitForCard());
    QQuickItem* icon = cardItem("targetIcon");
    ASSERT_TRUE(icon);
    // `value(0)` gives null for an item without children, so the next line fails cleanly instead
    // of reading past the list.
    QQuickItem* image = icon->childItems().value(0);
    ASSERT_TRUE(image);
    EXPECT_TRUE(waitFor([&] { return image->property("status").toInt() == 1; })); // Image.Ready
}

// The icon row leads from Kelvora's icon over an arrow to the application's, and the card is
// as tall as what it holds: no empty band above its buttons.
TEST_F(PermissionExplainerX11Test, TheIconRowLeadsFromKelvoraToTheApplicationAndNoBandIsLeftEmpty)
{
    explainer.show(QStringLiteral("Firefox"));
    FloatingPanelWindow* card = waitForCard();
    ASSERT_TRUE(card);
    // Positions are measured only once the frame has reached its final size, because an unfinished
    // layout would give false gaps.
    ASSERT_TRUE(waitFor([&] { return card->frame() == centredFrame(*card); }));

    QQuickItem* own = cardItem("ownIcon");
    ASSERT_TRUE(own);
    QQuickItem* ownImage = own->childItems().value(0);
    ASSERT_TRUE(ownImage);
    EXPECT_TRUE(waitFor([&] { return ownImage->property("status").toInt() == 1; })); // Image.Ready
    const QRectF ownIcon = onCard("ownIcon");
    const QRectF arrow = onCard("connectionArrow");
    const QRectF target = onCard("targetIcon");
    for (const auto& [name, rect] : {std::pair{"ownIcon", ownIcon}, {"connectionArrow", arrow}, {"targetIcon", target}}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(cardItem(name)->isVisible());
        EXPECT_GT(rect.width(), 0);
    }
    EXPECT_EQ(ownIcon.size(), QSizeF(64, 64));
    EXPECT_EQ(target.size(), QSizeF(64, 64));
    EXPECT_LE(ownIcon.right(), arrow.left());
    EXPECT_LE(arrow.right(), target.left());
    EXPECT_NEAR(ownIcon.center().y(), arrow.center().y(), 1);
    // The middle between the outer edges of the two icons must be the middle of the card: 340 / 2
    // = 170, within one pixel.
    EXPECT_NEAR((ownIcon.left() + target.right()) / 2, 340 / 2, 1);

    // The layout's spacing between the privacy note and the buttons, and the padding under them.
    const QRectF note = onCard("privacyNote");
    const QRectF buttons = onCard("buttonRow");
    EXPECT_NEAR(buttons.top() - note.bottom(), 20, 1);
    // The space under the buttons and the space above the icons are both 24 + 8 = 32. The
    // tolerance of 1 absorbs the frame height being rounded up to whole pixels.
    EXPECT_NEAR(card->frame().height() - buttons.bottom(), 24 + 8, 1);
    EXPECT_NEAR(ownIcon.top(), 24 + 8, 1);
    keepScreenshot(grabScreen(card->frame().adjusted(-10, -10, 10, 10)), "explainer-icon-row.png");
}

// In both appearances the card keeps its rounded corners: without a compositor the window's shape
// cuts them, every pixel of its stepped rim the drawn edge and nothing black around it; with one
// it casts its shadow and no corner shows black or a halo.
TEST_F(PermissionExplainerX11Test, ItsEdgesAreCleanWithoutACompositorAndShadowedWithOne)
{
    TextFieldProcess below{{.windowClass = QStringLiteral("kelvora-test-field"), .text = {}, .select = false, .fill = true}};
    ASSERT_TRUE(below.isReady());
    ScopedCompositor compositor(x);
    // The rounds without a compositor mean nothing if one is already running, so this is settled
    // before the loop.
    ASSERT_FALSE(compositor.runs());
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        for (bool compositing : {false, true}) {
            const QString name = QStringLiteral("explainer-%1-%2.png")
                                     .arg(mode == ThemeMode::Dark ? "dark" : "light", compositing ? "compositor" : "opaque");
            SCOPED_TRACE(name.toStdString());
            AppSettings::shared().setThemeMode(mode);
            // What lies below, as the application draws it itself: the middle of the screen, where
            // the card shows, in its one colour once it has painted again after a compositor.
            QRect middle(QPoint(), QSize(440, 480));
            middle.moveCenter(QGuiApplication::primaryScreen()->availableGeometry().center());
            // The sampled middle is larger than the area compared later: 340 plus 40 on each side
            // is 420 wide, within 440. The card's surroundings are therefore known to be one
            // colour before the reference picture is taken.
            ASSERT_TRUE(waitFor([&] { return isOneColour(grabScreen(middle)); }));
            // The whole screen is kept because the card's frame is not known yet; the matching
            // part is cut out once the card is shown.
            const QImage screenBefore = grabScreen(QGuiApplication::primaryScreen()->geometry());
            if (compositing)
                ASSERT_TRUE(compositor.start());
            explainer.show(QStringLiteral("Firefox"), countCompletion);
            FloatingPanelWindow* card = waitForCard();
            ASSERT_TRUE(card);
            // The card's own view of compositing must agree with the round, or the edges would be
            // judged by the wrong rules.
            ASSERT_EQ(card->isCompositing(), compositing);
            const QRect frame = card->frame();
            // Clipped to the screen, since copying beyond the picture would add blank pixels that
            // were never on screen.
            const QRect area = frame.adjusted(-40, -40, 40, 40).intersected(QGuiApplication::primaryScreen()->geometry());
            const QImage before = screenBefore.copy(area);
            QImage shot;
            EXPECT_TRUE(panelEdgesShown([&](const std::function<bool()>& done) { return waitFor(done); },
                                        [&] { return windowShape(x, *card); }, area, before, frame, 16, compositing, shot));
            keepScreenshot(shot, name);
            explainer.dismiss();
            // Runs in every round, so stop() must also succeed where no compositor was started.
            // The next round then begins from the bare field again.
            ASSERT_TRUE(compositor.stop());
        }
    }
    // The settings object is shared by the whole process, so the mode is put back for the tests
    // that follow.
    AppSettings::shared().setThemeMode(ThemeMode::System);
}

// Over a terminal full of text, with a compositor blending the card: nothing of that text shows
// through it.
TEST_F(PermissionExplainerX11Test, NoTextBelowShowsThroughTheCard)
{
    ScopedCompositor compositor(x);
    ASSERT_TRUE(compositor.start());
    for (ThemeMode mode : {ThemeMode::Light, ThemeMode::Dark}) {
        AppSettings::shared().setThemeMode(mode);
        // Created after the theme is set and destroyed at the end of each round, so the two modes
        // do not share a terminal.
        BusyTerminal terminal;
        ASSERT_TRUE(terminal.isReady());
        explainer.show(QStringLiteral("Firefox"), countCompletion);
        FloatingPanelWindow* card = waitForCard();
        ASSERT_TRUE(card);
        ASSERT_TRUE(card->isCompositing());
        // An exposed window need not have drawn its content yet, and measuring too early would
        // judge something other than the finished card.
        ScreenCapture::waitForFrame(*card->quickWindow());
        const int levels = terminal.seenThroughPanel(card->frame(), 16).levels;
        // A negative value means that the measurement itself failed. Without this check, -1 would
        // pass the upper limit of 2 below.
        ASSERT_GE(levels, 0) << "the terminal never blanked or the screen never settled";
        EXPECT_LE(levels, 2) << "levels of the text below seen through the card";
        explainer.dismiss();
    }
    AppSettings::shared().setThemeMode(ThemeMode::System);
}

} // namespace
