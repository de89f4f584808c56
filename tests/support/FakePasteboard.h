#pragma once

#include "platform/Pasteboard.h"

// A clipboard in memory: nothing, a text, or a content in several formats.
class FakePasteboard final : public Pasteboard {
public:
    static inline const QString textType = QStringLiteral("text/plain");

    std::optional<QString> string() const override
    {
        for (const auto& [type, data] : m_contents) {
            if (type == textType)
                return QString::fromUtf8(data);
        }
        return std::nullopt;
    }
    void setString(const QString& text) override
    {
        m_contents = {{textType, text.toUtf8()}};
        ++changes;
    }
    Contents contents() const override { return m_contents; }
    void setContents(const Contents& contents) override
    {
        m_contents = contents;
        ++changes;
    }
    void clearContents() override { m_contents.clear(); }
    void clear() { clearContents(); }

    // How many times a content was put on it.
    int changes = 0;

private:
    Contents m_contents;
};
