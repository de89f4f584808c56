#pragma once

#include <QList>
#include <optional>

#include "models/ContentItem.h"
#include "views/library/ContentRow.h"

// How the list on screen becomes the list for new criteria, run by run. Both lists hold items
// of the store's list in the store's order, so rows only leave or arrive and never move: one
// walk along the store's list tells which rows stay, which go and which come.
struct ListEdit {
    enum class Kind { Keep, Remove, Insert };
    struct Step {
        Kind kind = Kind::Keep;
        qsizetype count = 0;

        bool operator==(const Step&) const = default;
    };

    // In list order; neighbouring steps are of different kinds.
    QList<Step> steps;

    // From `shown` to the items of `content` at the rows `next`; nothing when `shown` is not a
    // run of `content`'s items in its order (a list from before a change of the store).
    static std::optional<ListEdit> between(const QList<ContentRow>& shown, const QList<ContentItem>& content,
                                           const QList<qsizetype>& next);

    // The number of rows before the edit and after it.
    qsizetype countBefore() const;
    qsizetype countAfter() const;

private:
    void add(Kind kind);
};
