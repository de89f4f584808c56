/*
 * Feeds fixed inputs to static helpers of MainView and InstantPlayerView and compares their
 * answers, without opening a window or calling a backend. Pasting is covered from three sides:
 * text sorted into save, read or nothing, URL items turned into a web address or refused, and raw
 * bytes decoded into text. The remaining tests pin down where a preview is cut and how sidebar
 * tabs map to their names and back. The tests share no state.
 */
#include <QUrl>
#include <gtest/gtest.h>

#include "views/InstantPlayerView.h"
#include "views/MainView.h"

namespace {

using Action = MainView::PasteAction;

TEST(PasteDecisionTest, WebAddressesAreSavedAndOtherTextIsRead)
{
    const struct {
        QString pasted;
        Action action;
        QString text;
    } cases[] = {
        {"https://example.com/a?b=c", Action::Save, "https://example.com/a?b=c"},
        {"  http://example.com/page\n", Action::Save, "http://example.com/page"},
        {"\t\nhttps://example.com\r\n ", Action::Save, "https://example.com"},
        // The scheme as written: capitals are not a web address.
        {"HTTPS://example.com", Action::Read, "HTTPS://example.com"},
        {"Https://example.com", Action::Read, "Https://example.com"},
        {"ftp://example.com/file", Action::Read, "ftp://example.com/file"},
        {"file:///home/ada/notes.txt", Action::Read, "file:///home/ada/notes.txt"},
        {"example.com", Action::Read, "example.com"},
        {"Call me at 5pm.\nThanks", Action::Read, "Call me at 5pm.\nThanks"},
        // Not an address in strict parsing: read aloud.
        {"https://exa mple.com", Action::Read, "https://exa mple.com"},
        {"http://[::1", Action::Read, "http://[::1"},
        // A bare scheme parses; the backend has the last word on it.
        {"http:", Action::Save, "http:"},
        {"", Action::Nothing, ""},
        {" \n\t ", Action::Nothing, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pasted.toStdString());
        const MainView::PasteDecision decision = MainView::decidePastedText(c.pasted);
        EXPECT_EQ(decision.action, c.action);
        EXPECT_EQ(decision.text, c.text);
    }
}

TEST(PasteDecisionTest, OnlyWebAddressItemsAreSaved)
{
    // QUrl parses tolerantly by default and keeps the space in encoded form, hence %20 in the
    // result.
    EXPECT_EQ(MainView::webAddressOfURLItem(QUrl("https://example.com/a b")), "https://example.com/a%20b");
    // QUrl lowers the case of scheme and host as it parses, so capitals are accepted in a URL item
    // although the same spelling pasted as text is read aloud.
    EXPECT_EQ(MainView::webAddressOfURLItem(QUrl("HTTP://Example.com/")), "http://example.com/");
    EXPECT_EQ(MainView::webAddressOfURLItem(QUrl("file:///home/ada/report.pdf")), std::nullopt);
    EXPECT_EQ(MainView::webAddressOfURLItem(QUrl("mailto:ada@example.org")), std::nullopt);
    EXPECT_EQ(MainView::webAddressOfURLItem(QUrl()), std::nullopt);
}

TEST(PasteDecisionTest, PlainTextMustBeUtf8)
{
    EXPECT_EQ(MainView::decodePlainText(QByteArray("Grüße 👋")), QStringLiteral("Grüße 👋"));
    EXPECT_EQ(MainView::decodePlainText(QByteArray("\xff\xfe broken")), std::nullopt);
    // The last two bytes open a three-byte sequence that never ends. One cut character refuses the
    // whole input; the valid start is not returned.
    EXPECT_EQ(MainView::decodePlainText(QByteArray("cut \xe2\x82")), std::nullopt);
    // No bytes at all is a valid empty text, distinct from the nullopt of a failed decoding.
    EXPECT_EQ(MainView::decodePlainText(QByteArray()), QString());
}

TEST(InstantPlayerPreviewTest, SixtyCharactersThenAnEllipsis)
{
    const QString sixty = QString("0123456789").repeated(6);
    // A flag is two code points of two UTF-16 units each, so this string is 240 QChars long.
    // Cutting by QString length would stop after 15 flags.
    const QString flags = QStringLiteral("🇩🇪").repeated(60);
    const struct {
        QString text;
        QString preview;
    } cases[] = {
        {"", ""},
        {"Short.", "Short."},
        {sixty, sixty},
        {sixty + "X", sixty + "..."},
        // Characters as a reader counts them: a flag is one.
        {flags, flags},
        {flags + "🇫🇷", flags + "..."},
        {QStringLiteral("e\u0301").repeated(61), QStringLiteral("e\u0301").repeated(60) + "..."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(InstantPlayerView::previewOf(c.text), c.preview);
    }
    // A pasted text of megabytes: only its beginning is walked.
    EXPECT_EQ(InstantPlayerView::previewOf(QString(10'000'000, 'a')), QString(60, 'a') + "...");
}

TEST(SidebarTabTest, SixPagesByTheirExactNames)
{
    using Tab = MainView::SidebarTab;
    // The order counts as well as the members: the window tests compare a tab's integer value with
    // its position in this same sequence.
    EXPECT_EQ(allCases<Tab>(),
              (QList<Tab>{Tab::Home, Tab::Dictation, Tab::Saved, Tab::Library, Tab::Digests, Tab::Podcasts}));
    const struct {
        QString raw;
        std::optional<Tab> tab;
    } cases[] = {
        {"Home", Tab::Home}, {"Dictation", Tab::Dictation}, {"Saved", Tab::Saved}, {"Library", Tab::Library},
        {"Digests", Tab::Digests}, {"Podcasts", Tab::Podcasts}, {"digests", std::nullopt}, {"Home ", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.raw.toStdString());
        EXPECT_EQ(fromRawValue<Tab>(c.raw), c.tab);
        if (c.tab) {
            // The way back is checked too, so a name and its tab must convert into each other
            // without loss.
            EXPECT_EQ(rawValue(*c.tab), c.raw);
        }
    }
}

} // namespace
