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

// Consuming handlers see the keys typed into our windows even while a global monitor silences
// the listening local ones; they run in the order they were added, and a key one of them takes
// reaches neither the later handlers nor the window.
TEST(ConsumingKeyHandlerX11Test, HandlersRunInOrderAndTakeKeysFromTheWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test session's X server";
    QLineEdit field;
    field.show();
    field.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&field));

    X11KeyEventMonitor monitors;
    QList<quint16> first, second;
    int localEvents = 0;
    int globalDowns = 0;
    monitors.addLocalMonitor([&](const KeyEvent&) { ++localEvents; });
    ASSERT_TRUE(monitors.addGlobalMonitor([&](const KeyEvent& event) { globalDowns += event.type == KeyEvent::Type::KeyDown; }));
    // Virtual key codes: a is 0, b is 11, Escape 53.
    monitors.addLocalConsumingHandler([&](const KeyEvent& event) {
        first.append(event.virtualKeyCode);
        return event.virtualKeyCode == 0;
    });
    monitors.addLocalConsumingHandler([&](const KeyEvent& event) {
        second.append(event.virtualKeyCode);
        return event.virtualKeyCode == 53;
    });

    XTestInjector keys;
    keys.hold({XK_a}, 150);
    keys.hold({XK_Escape}, 150);
    keys.hold({XK_b}, 150);
    EXPECT_TRUE(QTest::qWaitFor([&] { return field.text() == QLatin1String("b") && globalDowns == 3; }))
        << field.text().toStdString();
    EXPECT_EQ(first.first(), 0);
    EXPECT_FALSE(second.contains(0));
    EXPECT_TRUE(second.contains(53));
    EXPECT_TRUE(second.contains(11));
    EXPECT_EQ(localEvents, 0);
}

} // namespace
