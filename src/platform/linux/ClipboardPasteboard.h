#pragma once

#include "platform/Pasteboard.h"

#include <QClipboard>

// The X11 CLIPBOARD selection, or the PRIMARY one, through QClipboard.
class ClipboardPasteboard final : public Pasteboard {
public:
    explicit ClipboardPasteboard(QClipboard::Mode mode = QClipboard::Clipboard) : m_mode(mode) {}

    std::optional<QString> string() const override;
    void setString(const QString& text) override;
    Contents contents() const override;
    void setContents(const Contents& contents) override;
    void clearContents() override;

private:
    void catchUpWithServerTime() const;

    QClipboard::Mode m_mode;
};
