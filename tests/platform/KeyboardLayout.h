#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <xcb/xtest.h>

#include "platform/linux/XcbConnection.h"

// The test server's keyboard layouts for one test: `layouts` as setxkbmap takes them, switched
// to the group `group` (0 the first) with the layout-switch key (Caps Lock here) as a user does,
// on the XTest keyboard that the tests type on. The US layout comes back afterwards.
class KeyboardLayout {
public:
    explicit KeyboardLayout(const QString& layouts, int group = 0) : m_groups(int(layouts.count(u',')) + 1)
    {
        m_applied = setLayouts(layouts, {QStringLiteral("-option"), QStringLiteral("grp:caps_toggle")});
        switchGroups(group);
        m_group = group;
    }
    ~KeyboardLayout()
    {
        switchGroups((m_groups - m_group) % m_groups);
        setLayouts(QStringLiteral("us"), {});
    }
    KeyboardLayout(const KeyboardLayout&) = delete;
    KeyboardLayout& operator=(const KeyboardLayout&) = delete;

    bool applied() const { return m_applied; }

private:
    // The options given replace the earlier ones.
    static bool setLayouts(const QString& layouts, const QStringList& options)
    {
        QProcess process;
        process.start(QStringLiteral("setxkbmap"),
                      QStringList{QStringLiteral("-option"), QString()} + options + QStringList{QStringLiteral("-layout"), layouts});
        return process.waitForFinished() && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
    }

    // Returns once the server has taken the switches.
    void switchGroups(int times)
    {
        constexpr xcb_keycode_t capsLock = 66;
        for (int i = 0; i < times; ++i) {
            xcb_test_fake_input(m_x.get(), XCB_KEY_PRESS, capsLock, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(m_x.get(), XCB_KEY_RELEASE, capsLock, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        m_x.sync();
    }

    XcbConnection m_x;
    const int m_groups;
    int m_group = 0;
    bool m_applied = false;
};
