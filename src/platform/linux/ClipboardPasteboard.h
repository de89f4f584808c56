#pragma once

#include "platform/Pasteboard.h"

#include <QClipboard>
#include <functional>

class QMimeData;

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
    // Offers `content`'s data as the selection, made anew for each try, until the server has it so.
    void take(const std::function<QMimeData*()>& content);
    // Whether the server names a window of this program as the selection's owner.
    bool holdsOnServer() const;

    QClipboard::Mode m_mode;
};
