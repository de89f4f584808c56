#include <QGuiApplication>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include "platform/linux/XcbHotkeyRegistrar.h"

namespace {

void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start("xdotool", arguments);
    ASSERT_TRUE(process.waitForFinished());
}

class XcbHotkeyRegistrarTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs the test session's X server";
        ASSERT_TRUE(registrar.install());
    }

    XcbHotkeyRegistrar registrar;
};

TEST_F(XcbHotkeyRegistrarTest, PressesReachUsWhateverTheLockKeys)
{
    using M = HotkeyRegistrar::Modifier;
    ASSERT_TRUE(registrar.registerHotkey(1, Qt::Key_E, M::Super | M::Shift));
    ASSERT_TRUE(registrar.registerHotkey(2, Qt::Key_Space, M::Super | M::Shift));
    ASSERT_TRUE(registrar.registerHotkey(3, Qt::Key_E, M::Super));
    QSignalSpy pressed(&registrar, &HotkeyRegistrar::pressed);

    xdotool({"key", "super+shift+e"});
    xdotool({"key", "super+e"});
    xdotool({"key", "Num_Lock", "super+shift+space", "Num_Lock"});
    xdotool({"key", "Caps_Lock", "super+e", "Caps_Lock"});
    xdotool({"key", "shift+e"});
    while (pressed.size() < 4 && pressed.wait(5000)) {
    }
    QList<quint32> ids;
    for (const QList<QVariant>& press : pressed)
        ids.append(press.first().toUInt());
    EXPECT_EQ(ids, QList<quint32>({1, 3, 2, 3}));
}

TEST_F(XcbHotkeyRegistrarTest, ACombinationHeldByAnotherProgramFailsAndLeavesTheOthers)
{
    using M = HotkeyRegistrar::Modifier;
    XcbHotkeyRegistrar otherProgram;
    ASSERT_TRUE(otherProgram.install());
    ASSERT_TRUE(otherProgram.registerHotkey(7, Qt::Key_E, M::Super));

    EXPECT_FALSE(registrar.registerHotkey(3, Qt::Key_E, M::Super));
    EXPECT_TRUE(registrar.registerHotkey(1, Qt::Key_E, M::Super | M::Shift));

    otherProgram.uninstall();
    EXPECT_TRUE(registrar.registerHotkey(3, Qt::Key_E, M::Super));
}

} // namespace
