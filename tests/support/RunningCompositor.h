#pragma once

#include "platform/linux/XcbConnection.h"
#include "support/PanelEdges.h"

// A compositing manager (xcompmgr) on the test session's X server while this object lives, the
// screen painted again once it has started and once it has gone.
class RunningCompositor {
public:
    RunningCompositor() { m_started = m_compositor.start(); }
    bool started() const { return m_started; }

private:
    XcbConnection m_x;
    ScopedCompositor m_compositor{m_x};
    bool m_started = false;
};
