#include <gtest/gtest.h>

#include "reader/ReaderParagraphModel.h"
#include "support/CheckedModel.h"

namespace {

QStringList column(const ReaderParagraphModel& model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values.append(model.data(model.index(row), role).toString());
    return values;
}

TEST(ReaderParagraphModelTest, RowsShowEachParagraphAsItsKindDraws)
{
    ReaderParagraphModel model;
    CheckedModel checked(&model);
    model.setContent("## Fruits\n\nwe have:\n- Apples\n3. Pears");
    EXPECT_EQ(column(model, ReaderParagraphModel::TextRole), QStringList({"Fruits", "we have:", "Apples", "Pears"}));
    EXPECT_EQ(column(model, ReaderParagraphModel::KindRole), QStringList({"heading", "body", "listItem", "listItem"}));
    model.setContent("");
    EXPECT_EQ(model.rowCount(), 0);
}

// Text too long for one text item is drawn in pieces that together give the whole paragraph,
// cut after a space where there is one and never inside a character.
TEST(ReaderParagraphModelTest, LongParagraphsComeInWholePieces)
{
    ReaderParagraphModel model;
    CheckedModel checked(&model);
    const QString words = QStringLiteral("word ").repeated(30'000).trimmed();
    const QString emoji = QString::fromUtf8("\U0001F600").repeated(60'000);
    const QString token(120'000, u'x');
    for (const QString& text : {words, emoji, token}) {
        model.setContent("- " + text);
        const QStringList pieces = column(model, ReaderParagraphModel::TextRole);
        ASSERT_GT(pieces.size(), 1);
        EXPECT_EQ(pieces.join(QString()), text);
        for (const QString& piece : pieces) {
            EXPECT_LE(piece.size(), 50'000);
            EXPECT_FALSE(piece.front().isLowSurrogate());
        }
        EXPECT_EQ(model.data(model.index(0), ReaderParagraphModel::KindRole), "listItem");
        EXPECT_EQ(model.data(model.index(1), ReaderParagraphModel::KindRole), "body");
    }
    EXPECT_TRUE(model.data(model.index(0), ReaderParagraphModel::UnbrokenRole).toBool());
    model.setContent(words);
    EXPECT_FALSE(model.data(model.index(0), ReaderParagraphModel::UnbrokenRole).toBool());
}

// The start of a long text comes first and the rest joins it in slices of rows added at the end:
// the rows end up those of the whole text read at once.
TEST(ReaderParagraphModelTest, ALongTextsRestJoinsItsStart)
{
    const QString text = QStringLiteral("## A Heading\n\nA sentence of the body, with words.\n\nshort part\n\n"
                                         "that joins the one before\n- one\n- two\n\n")
                             .repeated(50);
    ReaderParagraphModel whole;
    whole.setContent(text);
    ReaderParagraphModel model;
    CheckedModel checked(&model);
    model.setContentStart(text, 100);
    EXPECT_GT(model.rowCount(), 0);
    EXPECT_LT(model.rowCount(), whole.rowCount());
    EXPECT_EQ(column(model, ReaderParagraphModel::TextRole), column(whole, ReaderParagraphModel::TextRole).mid(0, model.rowCount()));
    while (model.readRest(100)) {
    }
    for (int role : {ReaderParagraphModel::TextRole, ReaderParagraphModel::KindRole, ReaderParagraphModel::UnbrokenRole})
        EXPECT_EQ(column(model, role), column(whole, role));
    EXPECT_FALSE(model.readRest());
    EXPECT_EQ(model.rowCount(), whole.rowCount());
}

} // namespace
