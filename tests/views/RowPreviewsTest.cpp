// The lists whose rows show a text the user or the server wrote, at whatever length it came:
// each row shows the start of it, cut at a word, however the item reached the list.
#include <functional>
#include <gtest/gtest.h>

#include "foundation/NotificationCenter.h"
#include "foundation/Text.h"
#include "services/AutoTaggingService.h"
#include "services/ContentStore.h"
#include "support/FakeActivationSource.h"
#include "support/LongTexts.h"
#include "support/OfflineAPI.h"
#include "support/TemporarySettings.h"
#include "support/VirtualScheduler.h"
#include "views/LibraryPreviewRow.h"
#include "views/SavedView.h"
#include "views/digests/DigestRow.h"
#include "views/podcasts/EpisodeListModel.h"
#include "views/settings/DictationModesSheet.h"

namespace {

// Member order matters: the center comes before the offline API built on it, and the API, tagger
// and activation source come before the store that takes them. Destruction runs in reverse, so the
// store goes before what it was given.
class RowPreviewsTest : public ::testing::Test {
protected:
    static ContentItem titled(const QString& title)
    {
        ContentItem item;
        item.id = QStringLiteral("long");
        item.title = title;
        return item;
    }

    ScopedScheduler clock;
    NotificationCenter center;
    OfflineAPI offline{center};
    AutoTaggingService tagger;
    FakeActivationSource activation;
    ContentStore store{offline.api, tagger, &activation};
    TemporarySettings local;
};

// Each table entry takes the same text along one route into a list and reads back what row 0, or
// the named row object, shows. The loop then compares that with Text::preview of the same text, so
// the cutting rule itself is not restated here.
TEST_F(RowPreviewsTest, EachListShowsTheStartOfALongText)
{
    // Each puts `text` in one list as the user or the server does and returns what its row shows.
    const struct {
        const char* list;
        std::function<QString(const QString& text)> shown;
    } lists[] = {
        {"Saved, an item listed before the page opens",
         [&](const QString& text) {
             // The item is in the store before the view is attached, so the row comes from the
             // view's first reading of it.
             store.addContent(titled(text));
             SavedView saved;
             saved.setStore(&store);
             return saved.data(saved.index(0), SavedView::TitleRole).toString();
         }},
        {"Saved, an item added while the page is open",
         [&](const QString& text) {
             SavedView saved;
             saved.setStore(&store);
             store.addContent(titled(text));
             return saved.data(saved.index(0), SavedView::TitleRole).toString();
         }},
        {"Home's recent reads", [&](const QString& text) { return LibraryPreviewRow(titled(text)).title(); }},
        {"Podcasts",
         [&](const QString& text) {
             EpisodeListModel episodes;
             episodes.setStore(&store);
             EpisodeItem episode;
             episode.id = QStringLiteral("long");
             episode.title = text;
             store.addEpisode(episode);
             return episodes.data(episodes.index(0), EpisodeListModel::TitleRole).toString();
         }},
        {"Digests",
         [&](const QString& text) {
             Digest digest;
             digest.name = text;
             return DigestRow(digest, [] {}, [] {}).name();
         }},
        {"Dictation modes",
         [&](const QString& text) {
             DictationMode mode;
             mode.id = QStringLiteral("long");
             mode.name = text;
             // The setting has to be written before the sheet is built from it.
             local.settings.setDictationModes({mode});
             DictationModesSheet sheet(local.settings);
             // The mode is read from the last row, so this leans on the sheet placing it after any
             // other rows.
             return sheet.rows().constLast().toMap().value(QStringLiteral("name")).toString();
         }},
    };
    // The size asked for is 2 * 1024 * 1024 = 2,097,152.
    const QString text = LongTexts::prose(2 * 1024 * 1024);
    // A mismatch prints the list's name and the remaining lists are still checked.
    for (const auto& list : lists)
        EXPECT_EQ(list.shown(text), Text::preview(text)) << list.list;
}

} // namespace
