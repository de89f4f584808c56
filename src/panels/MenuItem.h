#pragma once

#include <QString>
#include <functional>
#include <optional>

// One row of the context overlay's menu. Hint rows (disabled) and separators cannot be chosen;
// their action does nothing.
struct MenuItem {
    // Not unique: every separator is "separator".
    QString id;
    QString icon;
    QString title;
    // A key label drawn at the right; display only.
    std::optional<QString> shortcut;
    bool isDisabled = false;
    bool isSeparator = false;
    std::function<void()> action;

    bool isSelectable() const { return !isDisabled && !isSeparator; }
};
