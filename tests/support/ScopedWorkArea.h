#pragma once

#include <QGuiApplication>
#include <QRect>
#include <QScreen>
#include <QTest>
#include <xcb/xcb.h>

#include "platform/linux/XcbConnection.h"

// Panels on the test session's desktop, as a window manager announces them: the work area
// (_NET_WORKAREA on the root window) is `area` until the object goes. Check isApplied(): the
// program has seen the new work area.
class ScopedWorkArea {
public:
    explicit ScopedWorkArea(QRect area) : m_area(area)
    {
        const uint32_t value[] = {uint32_t(area.x()), uint32_t(area.y()), uint32_t(area.width()), uint32_t(area.height())};
        xcb_change_property(m_x.get(), XCB_PROP_MODE_REPLACE, m_x.root(), m_x.atom("_NET_WORKAREA"), XCB_ATOM_CARDINAL,
                            32, 4, value);
        m_x.sync();
    }
    ~ScopedWorkArea()
    {
        xcb_delete_property(m_x.get(), m_x.root(), m_x.atom("_NET_WORKAREA"));
        m_x.sync();
        const QScreen* screen = QGuiApplication::primaryScreen();
        (void)QTest::qWaitFor([&] { return screen->availableGeometry() == screen->geometry(); }, 5000);
    }
    ScopedWorkArea(const ScopedWorkArea&) = delete;
    ScopedWorkArea& operator=(const ScopedWorkArea&) = delete;

    bool isApplied() const
    {
        return QTest::qWaitFor([&] { return QGuiApplication::primaryScreen()->availableGeometry() == m_area; }, 5000);
    }

private:
    XcbConnection m_x;
    QRect m_area;
};
