#pragma once

#include "platform/Pasteboard.h"

// The X11 CLIPBOARD selection, through QClipboard.
class ClipboardPasteboard final : public Pasteboard {
public:
    std::optional<QString> string() const override;
    void setString(const QString& text) override;
    Contents contents() const override;
    void setContents(const Contents& contents) override;
    void clearContents() override;

private:
    void catchUpWithServerTime() const;
};
