#include <QGuiApplication>
#include <QLineEdit>
#include <QTest>
#include <gtest/gtest.h>

#define XK_MISCELLANY
#define XK_LATIN1
#include <X11/keysymdef.h>

#include "platform/linux/X11KeyEventMonitor.h"
#include "XTestInjector.h"

namespace {

QString describe(const KeyEvent& event)
{
    switch (event.type) {
    case KeyEvent::Type::FlagsChanged:
        return QStringLiteral("flags %1").arg(event.modifierFlags.toInt());
    case KeyEvent::Type::KeyDown:
        return QStringLiteral("down %1").arg(event.virtualKeyCode);
    case KeyEvent::Type::KeyUp:
        return QStringLiteral("up %1").arg(event.virtualKeyCode);
    }
    return {};
}

// The local monitor sees the keys typed into our own window and passes them on; once a global
// monitor is installed it reports them instead, so that no key is reported twice.
TEST(X11KeyEventMonitorTest, LocalMonitorsGiveWayToAGlobalOne)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test session's X server";
    QLineEdit field;
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));

    X11KeyEventMonitor monitors;
    QStringList local, global;
    monitors.addLocalMonitor([&](const KeyEvent& event) { local.append(describe(event)); });
    XTestInjector keys;
    const auto type = [&](const QString& expectedText) {
        keys.tap(XK_Control_R);
        keys.tap(XK_a);
        keys.tap(XK_b);
        keys.sync();
        EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == expectedText; })) << field.text().toStdString();
    };
    const QStringList typed{"flags 16", "flags 0", "down 0", "up 0", "down 11", "up 11"};

    type("ab");
    EXPECT_EQ(local, typed);

    local.clear();
    const std::optional<KeyEventMonitor::Token> token =
        monitors.addGlobalMonitor([&](const KeyEvent& event) { global.append(describe(event)); });
    ASSERT_TRUE(token);
    type("abab");
    EXPECT_TRUE(QTest::qWaitFor([&] { return global.size() == typed.size(); }));
    EXPECT_EQ(global, typed);
    EXPECT_TRUE(local.isEmpty());

    monitors.removeMonitor(*token);
    global.clear();
    type("ababab");
    EXPECT_EQ(local, typed);
    EXPECT_TRUE(global.isEmpty());
}

} // namespace
