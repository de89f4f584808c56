#include "views/library/ListEdit.h"

std::optional<ListEdit> ListEdit::between(const QList<ContentRow>& shown, const QList<ContentItem>& content,
                                          const QList<qsizetype>& next)
{
    ListEdit edit;
    qsizetype before = 0;
    qsizetype after = 0;
    for (qsizetype row = 0; row < content.size(); ++row) {
        // A shown row is the first item of the store's list from here on with its id: with two
        // items of one id, either is the same row to the eye.
        const bool wasShown = before < shown.size() && shown[before].item.id == content[row].id;
        const bool isShown = after < next.size() && next[after] == row;
        before += wasShown;
        after += isShown;
        if (wasShown && isShown)
            edit.add(Kind::Keep);
        else if (wasShown)
            edit.add(Kind::Remove);
        else if (isShown)
            edit.add(Kind::Insert);
    }
    if (before != shown.size() || after != next.size())
        return std::nullopt;
    return edit;
}

qsizetype ListEdit::countBefore() const
{
    qsizetype count = 0;
    for (const Step& step : steps)
        count += step.kind == Kind::Insert ? 0 : step.count;
    return count;
}

qsizetype ListEdit::countAfter() const
{
    qsizetype count = 0;
    for (const Step& step : steps)
        count += step.kind == Kind::Remove ? 0 : step.count;
    return count;
}

void ListEdit::add(Kind kind)
{
    if (steps.isEmpty() || steps.last().kind != kind)
        steps.append({kind, 0});
    ++steps.last().count;
}
