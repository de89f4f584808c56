#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

#include "app/StatusBarController.h"
#include "services/InstantTTSService.h"

namespace {

using Status = StatusBarController::Status;
using Action = StatusBarController::Action;
using Item = StatusBarController::MenuItem;

QStringList titles(const QList<Item>& items)
{
    QStringList result;
    for (const Item& item : items)
        result.append(item.isSeparator ? QStringLiteral("---") : item.title);
    return result;
}

TEST(StatusBarControllerTest, StatusPrecedenceAndItsIconAndTooltip)
{
    const struct {
        bool loading, speaking, paused, error;
        Status status;
        const char* symbol;
        const char* toolTip;
    } cases[] = {
        {false, false, false, false, Status::Idle, "waveform", "Kelvora - Press Super+Shift+E to read selected text"},
        {true, false, false, false, Status::Generating, "arrow.trianglehead.2.clockwise", "Kelvora - Generating audio..."},
        {false, true, false, false, Status::Playing, "speaker.wave.2.fill", "Kelvora - Playing"},
        {false, false, true, false, Status::Playing, "speaker.wave.2.fill", "Kelvora - Playing"},
        {true, true, false, false, Status::Generating, "arrow.trianglehead.2.clockwise", "Kelvora - Generating audio..."},
        {true, true, true, true, Status::Error, "exclamationmark.triangle", "Kelvora - Error occurred"},
    };
    for (const auto& c : cases) {
        const Status status = StatusBarController::statusFor(c.loading, c.speaking, c.paused, c.error);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(StatusBarController::symbolFor(status), c.symbol);
        EXPECT_EQ(StatusBarController::toolTipFor(status), c.toolTip);
    }
}

TEST(StatusBarControllerTest, MenuForEachState)
{
    const QString forty = QString("abcdefghij").repeated(4);
    const struct {
        Status status;
        bool speaking, paused;
        std::optional<QString> text;
        QStringList titles;
    } cases[] = {
        {Status::Idle, false, false, std::nullopt, {"Kelvora - Ready", "---", "Show App", "---", "Quit"}},
        {Status::Generating, false, false, QString("x"), {"Kelvora - Generating...", "---", "Show App", "---", "Quit"}},
        {Status::Playing, true, false, forty,
         {"Kelvora - Playing", forty, "---", "Pause (Super+Shift+Space)", "Stop", "---", "Show App", "---", "Quit"}},
        {Status::Playing, false, true, forty + "k",
         {"Kelvora - Playing", forty + "...", "---", "Resume (Super+Shift+Space)", "Stop", "---", "Show App", "---", "Quit"}},
        {Status::Playing, true, false, std::nullopt,
         {"Kelvora - Playing", "---", "Pause (Super+Shift+Space)", "Stop", "---", "Show App", "---", "Quit"}},
        {Status::Error, false, true, QString("x"),
         {"Kelvora - Error", "---", "Resume (Super+Shift+Space)", "Stop", "---", "Show App", "---", "Quit"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(titles(StatusBarController::menuItemsFor(c.status, c.speaking, c.paused, c.text)), c.titles);
}

TEST(StatusBarControllerTest, MenuItemsCarryTheirActions)
{
    const QList<Item> items = StatusBarController::menuItemsFor(Status::Playing, true, false, QString("A text"));
    EXPECT_EQ(items.at(0), (Item{"Kelvora - Playing", Action::None}));
    EXPECT_EQ(items.at(1), (Item{"A text", Action::None, false}));
    EXPECT_EQ(items.at(3).action, Action::TogglePlayback);
    EXPECT_EQ(items.at(4).action, Action::StopPlayback);
    EXPECT_EQ(items.at(6).action, Action::ShowApp);
    EXPECT_EQ(items.last(), (Item{"Quit", Action::Quit, true, false, "Ctrl+Q"}));
}

} // namespace

namespace {

// The controller follows read-aloud on a later turn of the event loop, and its menu acts on it.
TEST(StatusBarControllerTest, FollowsReadAloudAndItsMenuDrivesIt)
{
    InstantTTSService tts;
    StatusBarController controller(tts);
    QSignalSpy showApp(&controller, &StatusBarController::showAppRequested);

    tts.speak("A sentence being read aloud right now, longer than forty characters.");
    EXPECT_EQ(controller.status(), Status::Idle);
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.status() == Status::Playing; }));
    EXPECT_EQ(controller.menuItems().at(1).title, "A sentence being read aloud right now, l...");

    controller.togglePlayback();
    EXPECT_TRUE(tts.isPaused());
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.menuItems().at(3).title == "Resume (Super+Shift+Space)"; }));
    controller.stopPlayback();
    ASSERT_TRUE(QTest::qWaitFor([&] { return controller.status() == Status::Idle; }));
    controller.showApp();
    EXPECT_EQ(showApp.count(), 1);
}

} // namespace
