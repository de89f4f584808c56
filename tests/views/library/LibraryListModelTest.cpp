#include <QPersistentModelIndex>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <optional>

#include "support/CheckedModel.h"
#include "views/library/LibraryItems.h"
#include "views/library/LibraryListModel.h"
#include "views/library/ListEdit.h"

namespace {

using Kind = ListEdit::Kind;
using Steps = QList<ListEdit::Step>;

// Six items of the store; a list on screen is some of them in the store's order, given by the
// bits of a mask.
const QList<ContentItem> content =
    itemsOf({{"a", "A"}, {"b", "B"}, {"c", "C"}, {"d", "D"}, {"e", "E"}, {"f", "F"}});

QList<qsizetype> shownBy(int mask)
{
    QList<qsizetype> shown;
    for (qsizetype row = 0; row < content.size(); ++row) {
        if (mask & (1 << row))
            shown.append(row);
    }
    return shown;
}

QList<ContentRow> rowsAt(const QList<ContentItem>& items, const QList<qsizetype>& shown)
{
    QList<ContentRow> rows;
    for (qsizetype row : shown)
        rows.append(ContentRow{items[row]});
    return rows;
}

QStringList idsOf(const QList<ContentRow>& rows)
{
    QStringList ids;
    for (const ContentRow& row : rows)
        ids.append(row.item.id);
    return ids;
}

TEST(ListEditTest, RowsLeaveAndArriveInTheStoresOrder)
{
    const struct {
        const char* name;
        QList<qsizetype> from, to;
        Steps steps;
    } cases[] = {
        {"the same rows", {0, 1, 2}, {0, 1, 2}, {{Kind::Keep, 3}}},
        {"narrowing", {0, 1, 2, 3, 4, 5}, {1, 3}, {{Kind::Remove, 1}, {Kind::Keep, 1}, {Kind::Remove, 1},
                                                  {Kind::Keep, 1}, {Kind::Remove, 2}}},
        {"widening back", {1, 3}, {0, 1, 2, 3, 4, 5}, {{Kind::Insert, 1}, {Kind::Keep, 1}, {Kind::Insert, 1},
                                                     {Kind::Keep, 1}, {Kind::Insert, 2}}},
        {"no rows in common", {0, 1}, {4, 5}, {{Kind::Remove, 2}, {Kind::Insert, 2}}},
        {"from none", {}, {2, 3}, {{Kind::Insert, 2}}},
        {"to none", {2, 3}, {}, {{Kind::Remove, 2}}},
        {"none to none", {}, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ListEdit> edit = ListEdit::between(rowsAt(content, c.from), content, c.to);
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->steps, c.steps);
        EXPECT_EQ(edit->countBefore(), c.from.size());
        EXPECT_EQ(edit->countAfter(), c.to.size());
    }
}

TEST(ListEditTest, RowsFromAnotherListGiveNoEdit)
{
    // Out of the store's order, or an item the store no longer holds.
    EXPECT_FALSE(ListEdit::between(rowsAt(content, {3, 1}), content, {1}));
    QList<ContentRow> gone = rowsAt(content, {0, 1});
    gone[1].item.id = QStringLiteral("gone");
    EXPECT_FALSE(ListEdit::between(gone, content, {0}));
    // Two items of one id: a row of that id is either of them.
    QList<ContentItem> twins = content;
    twins[2].id = QStringLiteral("a");
    const std::optional<ListEdit> edit = ListEdit::between(rowsAt(twins, {2, 3}), twins, {0, 2, 3});
    ASSERT_TRUE(edit);
    EXPECT_EQ(edit->countBefore(), 2);
    EXPECT_EQ(edit->countAfter(), 3);
}

// Every list of the six items to every other: the model ends on the new rows without starting
// over, every row that stays keeps its index (and with it the view's delegate), and each step is
// consistent as the model tester sees it.
TEST(LibraryListModelTest, AnEditEndsOnTheNewRowsAndKeepsEveryRowThatStays)
{
    for (int from = 0; from < 64; ++from) {
        for (int to = 0; to < 64; ++to) {
            SCOPED_TRACE(testing::Message() << "from " << from << " to " << to);
            LibraryListModel model;
            model.reset(rowsAt(content, shownBy(from)));
            const CheckedModel checked(&model);
            QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
            QList<std::pair<QString, QPersistentModelIndex>> staying;
            for (int row = 0; row < model.rowCount(); ++row) {
                if (shownBy(to).contains(shownBy(from)[row]))
                    staying.append({model.rows()[row].item.id, QPersistentModelIndex(model.index(row))});
            }
            const std::optional<ListEdit> edit = ListEdit::between(model.rows(), content, shownBy(to));
            ASSERT_TRUE(edit);
            model.apply(rowsAt(content, shownBy(to)), *edit);
            ASSERT_EQ(idsOf(model.rows()), idsOf(rowsAt(content, shownBy(to))));
            ASSERT_EQ(resets.size(), 0);
            for (const auto& [id, index] : staying) {
                ASSERT_TRUE(index.isValid()) << id.toStdString();
                ASSERT_EQ(index.data(LibraryListModel::ItemIdRole).toString(), id);
            }
        }
    }
}

TEST(LibraryListModelTest, AnEditThatDoesNotFitStartsTheListOver)
{
    LibraryListModel model;
    model.reset(rowsAt(content, {0, 1, 2}));
    const CheckedModel checked(&model);
    QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
    const std::optional<ListEdit> edit = ListEdit::between(rowsAt(content, {0, 1}), content, {4});
    ASSERT_TRUE(edit);
    model.apply(rowsAt(content, {4}), *edit);
    EXPECT_EQ(idsOf(model.rows()), QStringList{"e"});
    EXPECT_EQ(resets.size(), 1);
}

} // namespace
