#pragma once

#include "platform/Pasteboard.h"

// A clipboard in memory: nothing, or a text.
class FakePasteboard final : public Pasteboard {
public:
    std::optional<QString> string() const override { return m_text; }
    void setString(const QString& text) override { m_text = text; }
    void clear() { m_text.reset(); }

private:
    std::optional<QString> m_text;
};
