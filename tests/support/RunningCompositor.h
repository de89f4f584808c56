#pragma once

#include <QProcess>
#include <QTest>

#include "platform/linux/XcbConnection.h"

// A compositing manager (xcompmgr) on the test session's X server while this object lives: it
// counts as running once it owns the screen's compositor selection, and as gone once it gave
// that up.
class RunningCompositor {
public:
    RunningCompositor()
    {
        m_process.start(QStringLiteral("xcompmgr"), {});
        m_started = m_process.waitForStarted() && QTest::qWaitFor([&] { return runs(); }, 10000);
    }
    ~RunningCompositor()
    {
        m_process.terminate();
        m_process.waitForFinished();
        QTest::qWaitFor([&] { return !runs(); }, 10000);
    }
    bool started() const { return m_started; }
    bool runs() const
    {
        const auto owner = m_x.selectionOwner(m_selection);
        return owner && *owner != XCB_NONE;
    }

private:
    XcbConnection m_x;
    xcb_atom_t m_selection = m_x.atom(QStringLiteral("_NET_WM_CM_S%1").arg(m_x.screenNumber()).toLatin1().constData());
    QProcess m_process;
    bool m_started = false;
};
