#include <QGuiApplication>
#include <QLineEdit>
#include <QKeyEvent>
#include <QTest>
#include <QWindow>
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

// Qt's X11 plugin hands a held key to our windows as release-press pairs flagged auto-repeat;
// they must not read as the key going up and down (that would end push-to-talk).
TEST(X11KeyEventMonitorTest, AutoRepeatIsNeitherReleaseNorPress)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs the test session's X server";
    X11KeyEventMonitor monitors;
    QStringList local;
    monitors.addLocalMonitor([&](const KeyEvent& event) { local.append(describe(event)); });
    QWindow window;
    const xcb_keycode_t space = XTestInjector().keycode(XK_space);
    const auto send = [&](QEvent::Type type, bool autoRepeat) {
        QKeyEvent event(type, Qt::Key_Space, Qt::NoModifier, space, XK_space, 0, QStringLiteral(" "), autoRepeat);
        QCoreApplication::sendEvent(&window, &event);
    };

    send(QEvent::KeyPress, false);
    for (int i = 0; i < 3; ++i) {
        send(QEvent::KeyRelease, true);
        send(QEvent::KeyPress, true);
    }
    send(QEvent::KeyRelease, false);
    const QString code = QString::number(virtualKeyCode(KeyCode::Space).value());
    EXPECT_EQ(local, QStringList({"down " + code, "up " + code}));
}

} // namespace
