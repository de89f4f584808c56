#pragma once

#include "panels/PanelWindow.h"

// A panel window that only remembers what it was told: its size, the duration of the latest
// layout, the room reserved, mouse handling, alpha and visibility.
class FakePanelWindow final : public PanelWindow {
public:
    void layout(QSize size, int durationMs) override
    {
        m_size = size;
        lastLayoutMs = durationMs;
    }
    void reserve(QSize largest) override { reserved = largest; }
    QSize size() const override { return m_size; }
    void setIgnoresMouseEvents(bool ignores) override { m_ignores = ignores; }
    bool ignoresMouseEvents() const override { return m_ignores; }
    void setAlpha(double alpha, int = 0) override { m_alpha = alpha; }
    double alpha() const override { return m_alpha; }
    void orderFront() override { m_visible = true; }
    void orderOut() override { m_visible = false; }
    bool isVisible() const override { return m_visible; }

    int lastLayoutMs = 0;
    QSize reserved;

private:
    QSize m_size{48, 28};
    bool m_ignores = true;
    double m_alpha = 1.0;
    bool m_visible = false;
};
