#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "models/ContentItem.h"

// Opens one saved item in the calm reader: its text (the clean text, or the raw text where
// cleaning left nothing) under its title or "Untitled", with its address and id. An item
// without text opens nothing.
class CalmModeOpener {
public:
    // Shows the reader with a title, the text, the source address and the content id.
    using Show = std::function<void(const QString&, const QString&, const std::optional<QString>&, const QString&)>;

    // The shared focus reader.
    CalmModeOpener();
    explicit CalmModeOpener(Show show) : m_show(std::move(show)) {}

    // False when the item had no text to show.
    bool openInCalmMode(const ContentItem& item) const;

private:
    Show m_show;
};
