// The custom digest sheet through its model: what it chooses on opening, the topic chips and
// filter, and Create against the local backend's speech with the items of its library, in an
// English locale on a virtual date.
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/Paths.h"
#include "foundation/ScopedXdgHome.h"
#include "services/APIService.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "services/DigestService.h"
#include "services/InstantTTSService.h"
#include "support/FakeActivationSource.h"
#include "support/IdsOf.h"
#include "support/ScopedTimeZone.h"
#include "support/DigestServiceFixture.h"
#include "views/digests/CreateDigestSheet.h"

namespace {

// Used both to script the backend's answers and to find the speech requests in its journal, so the
// two cannot drift apart.
const QString speechPath = QStringLiteral("/api/tts/instant");
// The two texts are worded on different subjects so that a topic taken from one item can hide
// others. The create test depends on this when it asserts that fewer than eight rows remain.
const QString aiText = QStringLiteral("Machine learning with a neural network and an llm.");
const QString codeText = QStringLiteral("Python code for the backend api, by a developer.");

// An absent title becomes "Item" and the id, so an item without any title has to have it reset
// afterwards. Absent tags and an empty tag list stay different inputs.
ContentItem made(const QString& id, std::optional<QStringList> tags, std::optional<QString> title = std::nullopt)
{
    ContentItem item;
    item.id = id;
    item.title = title ? title : std::optional<QString>(QStringLiteral("Item ") + id);
    item.aiTags = std::move(tags);
    return item;
}

// Reads one column of the rows in their shown order. A key that a row lacks gives an empty string,
// not a failure, so a misspelt key shows up as blanks.
QStringList rowValues(const CreateDigestSheet& sheet, const char* key)
{
    QStringList out;
    for (const QVariant& row : sheet.rows())
        out.append(row.toMap().value(QLatin1String(key)).toString());
    return out;
}

class CreateDigestSheetTest : public DigestServiceFixture {
protected:
    void SetUp() override
    {
        DigestServiceFixture::SetUp();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        clock->setNow(QDateTime(QDate(2026, 12, 9), QTime(10, 0), Qt::UTC));
    }
    // The default locale belongs to the whole process, so it is put back for the tests that
    // follow.
    void TearDown() override { QLocale::setDefault(QLocale::system()); }

    // The choices and the default name are made by appear, not by the constructor, so a sheet is
    // always opened through both. The sheet works on the fixture's own service, store and clock.
    std::unique_ptr<CreateDigestSheet> open(const QList<ContentItem>& items)
    {
        auto sheet = std::make_unique<CreateDigestSheet>(items, *service, *store, *clock);
        sheet->appear();
        return sheet;
    }
    // `count` items saved to the backend's library, alternately on AI and on programming, as the
    // store lists them.
    QList<ContentItem> library(int count)
    {
        for (int i = 0; i < count; ++i) {
            // Even numbers get the AI text and odd ones the programming text. The number at the
            // end keeps the texts distinct.
            const auto saved = finish(api->saveTextContent((i % 2 ? codeText : aiText) + QString::number(i),
                                                           QStringLiteral("Article %1").arg(i), "text", std::nullopt));
            // The ASSERT macros return without a value and cannot be used in a function that
            // returns a list, hence EXPECT.
            EXPECT_TRUE(saved.succeeded());
        }
        EXPECT_TRUE(finish(store->loadContent(true)).succeeded());
        return store->content();
    }
    // The text of each speech request in journal order, parsed out of the body, which the journal
    // keeps as a string.
    QStringList spokenScripts()
    {
        QStringList texts;
        for (const QJsonValue& request : backend.journal(speechPath))
            texts.append(QJsonDocument::fromJson(request["body"].toString().toUtf8())["text"].toString());
        return texts;
    }
    // Waits for the count and for the generation to end together, so a caller does not go on while
    // the service is still busy. False after 15 seconds.
    bool waitForDigests(qsizetype count)
    {
        return QTest::qWaitFor([&] { return service->digests().size() == count && !service->isGenerating(); }, 15000);
    }

    // As a member it is in place before SetUp sets the clock. 10:00 UTC in December is 11:00 in
    // Berlin, so the day in the digest's name is the 9th in both.
    ScopedTimeZone zone{"Europe/Berlin"};
};

TEST_F(CreateDigestSheetTest, OpeningChoosesUpToFiveItemsAndNamesTheDigestByTheDate)
{
    // The choice is the first five items, or all when there are fewer: none of 0, 3 of 3, 5 of 12.
    const struct {
        int items;
        int chosen;
    } cases[] = {{0, 0}, {3, 3}, {12, 5}};
    for (const auto& c : cases) {
        QList<ContentItem> items;
        for (int i = 0; i < c.items; ++i)
            items.append(made(QString::number(i), QStringList{"Tech"}));
        const auto sheet = open(items);
        EXPECT_EQ(sheet->digestName(), "Digest - Dec 9") << c.items;
        EXPECT_EQ(sheet->selectedItems().size(), c.chosen) << c.items;
        EXPECT_EQ(idsOf(sheet->chosenItems()), idsOf(items.mid(0, c.chosen))) << c.items;
        EXPECT_EQ(sheet->selectionHeader(), QStringLiteral("Select Articles (%1 selected)").arg(c.chosen));
        EXPECT_EQ(sheet->canCreate(), c.items > 0);
        EXPECT_EQ(sheet->selectedStyle(), DigestStyle::Summary);
        EXPECT_EQ(sheet->chips(), c.items ? QStringList{"Tech"} : QStringList());
    }

    // Each opening replaces what the fields held.
    const auto sheet = open({made("a", std::nullopt), made("b", std::nullopt)});
    sheet->setDigestName("Mine");
    // This takes "a" out of the choice, so that finding both ids again shows the choice was made
    // anew and not kept.
    sheet->toggle("a");
    sheet->appear();
    EXPECT_EQ(sheet->digestName(), "Digest - Dec 9");
    EXPECT_EQ(sheet->selectedItems(), QSet<QString>({"a", "b"}));
}

TEST_F(CreateDigestSheetTest, TopicChipsFilterByExactTagAndKeepHiddenChoices)
{
    QList<ContentItem> items{
        made("ai-upper", QStringList{"AI", "Tech"}),
        made("ai-lower", QStringList{"ai", "Tech"}),
        made("keywords", QStringList{}, QStringLiteral("Python code for a backend developer")),
        made("blank", std::nullopt, std::nullopt),
    };
    // The helper fills in a missing title, so the item without title or tags is finished here.
    items[3].title.reset();
    for (int i = 0; i < 12; ++i)
        items.append(made(QStringLiteral("x%1").arg(i), QStringList{QStringLiteral("Tag%1").arg(i), "Tech"}));
    const auto sheet = open(items);

    // "Tech" on 14 items leads; at most ten chips of sixteen tags.
    EXPECT_EQ(sheet->availableTags().size(), 16);
    // The sixteen tags are AI, ai, Tech, Tag0 to Tag11 and one that the tagger finds in the
    // keyword title. AI and ai count as two, because tags are compared exactly.
    EXPECT_EQ(sheet->chips().size(), 10);
    EXPECT_EQ(sheet->chips().first(), "Tech");
    // An item with an empty tag list gets its tags from its title. The same tagger is asked here,
    // so the test does not hold its own copy of the keywords.
    const QStringList keywordTags = tagger.generateTags(items[2].title, std::nullopt, std::nullopt);
    ASSERT_FALSE(keywordTags.isEmpty());
    EXPECT_TRUE(sheet->availableTags().contains(keywordTags.first()));

    // The first twenty rows of all items; an empty tag list shows no line, no title reads "Untitled".
    EXPECT_EQ(rowValues(*sheet, "id"), idsOf(items).mid(0, 16));
    EXPECT_EQ(rowValues(*sheet, "tagsText").mid(0, 4), QStringList({"AI, Tech", "ai, Tech", keywordTags.join(", "), ""}));
    EXPECT_EQ(rowValues(*sheet, "title").at(3), "Untitled");

    QSignalSpy filterChanged(sheet.get(), &CreateDigestSheet::filterTagChanged);
    sheet->chooseTag("AI");
    EXPECT_EQ(rowValues(*sheet, "id"), QStringList({"ai-upper"}));
    // Choosing the tag that is already the filter changes nothing, so the count stays at one
    // signal.
    sheet->chooseTag("AI");
    EXPECT_EQ(filterChanged.count(), 1);
    // The other four chosen items are hidden, still chosen, still counted.
    EXPECT_EQ(sheet->selectionHeader(), "Select Articles (5 selected)");
    EXPECT_EQ(sheet->chosenItems().size(), 5);
    // The opening choice was ai-upper, ai-lower, keywords, blank and x0. Taking out the visible
    // one leaves four, all of them hidden by the filter.
    sheet->toggle("ai-upper");
    EXPECT_EQ(sheet->selectionHeader(), "Select Articles (4 selected)");
    sheet->chooseAll();
    EXPECT_EQ(sheet->filterTag(), std::nullopt);
    EXPECT_EQ(rowValues(*sheet, "id").size(), 16);
}

TEST_F(CreateDigestSheetTest, OnlyTwentyRowsShowButEveryChoiceCounts)
{
    // A large library: fifty-one tags, ten chips, twenty rows.
    QList<ContentItem> items;
    // Fifty numbered tags and the shared "Tech" make fifty-one.
    for (int i = 0; i < 10000; ++i)
        items.append(made(QString::number(i), QStringList{"Tech", QStringLiteral("Tag%1").arg(i % 50)}));
    const auto sheet = open(items);
    EXPECT_EQ(sheet->availableTags().size(), 51);
    EXPECT_EQ(sheet->chips().size(), 10);
    EXPECT_EQ(rowValues(*sheet, "id").size(), 20);
    sheet->chooseTag("Tech");
    EXPECT_EQ(rowValues(*sheet, "id"), idsOf(items.mid(0, 20)));
    // Item 25 lies past the twenty rows but can still be toggled by id. The opening choice is 0 to
    // 4, so adding 25 makes six and removing 0 leaves five. The chosen items come in library
    // order, not in the order they were toggled.
    sheet->toggle("25");
    sheet->toggle("0");
    EXPECT_EQ(sheet->selectionHeader(), "Select Articles (5 selected)");
    EXPECT_EQ(idsOf(sheet->chosenItems()), QStringList({"1", "2", "3", "4", "25"}));
    // Item 0 comes back, making six; the next five toggles remove 1 to 4 and 25, which leaves item
    // 0 alone. Removing that one too ends the right to create.
    sheet->toggle("0");
    sheet->toggle("1");
    sheet->toggle("2");
    sheet->toggle("3");
    sheet->toggle("4");
    sheet->toggle("25");
    EXPECT_EQ(sheet->selectionHeader(), "Select Articles (1 selected)");
    sheet->toggle("0");
    EXPECT_FALSE(sheet->canCreate());
}

TEST_F(CreateDigestSheetTest, CreateSpeaksTheChosenItemsInLibraryOrderAndCloses)
{
    const QList<ContentItem> items = library(8);
    ASSERT_EQ(items.size(), 8);
    const auto sheet = open(items);
    // The opening choice is 0 to 4. Item 1 goes out and item 6 comes in, which leaves 0, 2, 3, 4
    // and 6.
    sheet->toggle(items[1].id);
    sheet->toggle(items[6].id);
    // A topic that hides some of the chosen items.
    const QString topic = store->itemTags(items[0]).value(0);
    ASSERT_FALSE(topic.isEmpty());
    sheet->chooseTag(topic);
    ASSERT_LT(sheet->rows().size(), 8);
    sheet->setSelectedStyle(DigestStyle::Briefing);
    sheet->setDigestName("   ");
    // The spy must exist before the creation starts, because wait counts only signals that arrive
    // while it is listening.
    QSignalSpy dismissed(sheet.get(), &CreateDigestSheet::dismissRequested);

    sheet->create();
    EXPECT_TRUE(sheet->isCreating());
    EXPECT_FALSE(sheet->canCreate());
    ASSERT_TRUE(dismissed.wait(15000));
    ASSERT_EQ(service->digests().size(), 1);
    const Digest& digest = service->digests().first();
    // A name of blanks is kept as typed; the default name below replaces an empty one only.
    EXPECT_EQ(digest.name, "   ");
    EXPECT_EQ(digest.style, DigestStyle::Briefing);
    const QList<ContentItem> chosen{items[0], items[2], items[3], items[4], items[6]};
    EXPECT_EQ(digest.itemIds, idsOf(chosen));
    EXPECT_EQ(spokenScripts(), QStringList{DigestService::briefingScript(chosen)});
    // The sheet still counts as creating after success, so Create stays disabled while it closes.
    EXPECT_TRUE(sheet->isCreating());

    // An empty name is sent as "My Digest".
    const auto second = open(items);
    second->setDigestName("");
    second->create();
    ASSERT_TRUE(waitForDigests(2));
    // The newest digest stands first in the service's list, while the newest request stands last
    // in the journal.
    EXPECT_EQ(service->digests().first().name, "My Digest");
    EXPECT_EQ(spokenScripts().last(), DigestService::summaryScript(items.mid(0, 5)));
}

TEST_F(CreateDigestSheetTest, AFailureShowsItsTextKeepsTheFieldsAndEnablesCreateAgain)
{
    const QList<ContentItem> items = library(3);
    const auto sheet = open(items);
    // Style, choice and filter are all moved off their opening values, so a failure that reset the
    // sheet would show in the comparison.
    sheet->setSelectedStyle(DigestStyle::FullRead);
    sheet->toggle(items[2].id);
    sheet->chooseTag(store->itemTags(items[0]).value(0));
    const auto fields = [&] {
        return std::tuple(sheet->digestName(), sheet->selectedStyle(), sheet->selectedItems(), sheet->filterTag());
    };
    const auto before = fields();

    backend.script({{"method", "POST"}, {"path", speechPath}, {"status", 500}, {"body", QJsonObject{{"error", "Speech is down"}}}});
    sheet->create();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isCreating(); }, 15000));
    const QString first = sheet->errorMessageOrEmpty();
    EXPECT_FALSE(first.isEmpty());
    EXPECT_TRUE(sheet->canCreate());
    EXPECT_EQ(fields(), before);
    EXPECT_TRUE(service->digests().isEmpty());

    // A dead backend: the client's network text replaces the first, which stays while it runs.
    ASSERT_TRUE(backend.stop());
    sheet->create();
    // Read before the event loop runs again, while the second attempt is still open.
    EXPECT_EQ(sheet->errorMessageOrEmpty(), first);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !sheet->isCreating(); }, 15000));
    EXPECT_TRUE(sheet->errorMessageOrEmpty().startsWith("Network error: ")) << sheet->errorMessageOrEmpty().toStdString();
    EXPECT_TRUE(sheet->canCreate());
    EXPECT_EQ(fields(), before);
}

TEST_F(CreateDigestSheetTest, AGenerationGoesOnAfterTheSheetIsCancelled)
{
    const QList<ContentItem> items = library(2);
    // The delay keeps the speech request open past the sheet's end. The digest must then carry the
    // sheet's name and items although the sheet no longer exists.
    backend.script({{"method", "POST"}, {"path", speechPath}, {"delayMs", 1500}});
    auto sheet = open(items);
    sheet->create();
    EXPECT_TRUE(service->isGenerating());
    sheet.reset();
    ASSERT_TRUE(waitForDigests(1));
    EXPECT_EQ(service->digests().first().name, "Digest - Dec 9");
    EXPECT_EQ(service->digests().first().itemIds, idsOf(items));
}

} // namespace
