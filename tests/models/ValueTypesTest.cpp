/*
 * Checks three groups of value types against literal expectations: the web address built for a
 * chat provider, the voice catalogue and the reader font list. The tests share no state and can
 * run in any order. Most expectations spell out a whole address or row, so a change to the
 * escaping or to a catalogue entry has to be repeated here.
 */
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "models/AIProvider.h"
#include "models/ReaderFontOption.h"
#include "models/VoiceOption.h"

namespace {

TEST(ValueTypesTest, ChatAddressCarriesThePromptAsOneQueryValue)
{
    const struct {
        AIProvider provider;
        const char* text;
        const char* address;
    } cases[] = {
        {AIProvider::Claude, "hello world", "https://claude.ai/new?q=hello%20world"},
        {AIProvider::ChatGPT, "hello world", "https://chatgpt.com/?q=hello%20world"},
        {AIProvider::Perplexity, "hello world", "https://www.perplexity.ai/?q=hello%20world"},
        // Query syntax inside the prompt stays part of the prompt.
        {AIProvider::Claude, "a&b=c", "https://claude.ai/new?q=a%26b%3Dc"},
        {AIProvider::ChatGPT, "1+1? #answer", "https://chatgpt.com/?q=1%2B1%3F%20%23answer"},
        {AIProvider::ChatGPT, "it's (fine): a/b, c;d @x!*$~._-", "https://chatgpt.com/?q=it's%20(fine):%20a/b,%20c;d%20@x!*$~._-"},
        {AIProvider::ChatGPT, "Grüße\n100%", "https://chatgpt.com/?q=Gr%C3%BC%C3%9Fe%0A100%25"},
        {AIProvider::Perplexity, "", "https://www.perplexity.ai/?q="},
    };
    for (const auto& c : cases) {
        // The prompt is taken as UTF-8, so "ü" has to appear in the address as its two bytes,
        // %C3%BC.
        const std::optional<QUrl> url = chatURL(c.provider, QString::fromUtf8(c.text));
        // Stops the test before an empty optional would be dereferenced.
        ASSERT_TRUE(url) << c.text;
        // FullyEncoded keeps the percent escapes in the text, so a wrongly escaped character shows
        // up in the comparison.
        EXPECT_EQ(url->toString(QUrl::FullyEncoded), c.address) << c.text;
    }
    // Reading the value back must give the same prompt. With a bare "&" the value would end after
    // "a", and QUrlQuery does not turn "+" into a space.
    const std::optional<QUrl> round = chatURL(AIProvider::Claude, "a&b=c+d #e?");
    EXPECT_EQ(QUrlQuery(*round).queryItemValue("q", QUrl::FullyDecoded), "a&b=c+d #e?");
}

TEST(ValueTypesTest, VoiceCatalogue)
{
    const QList<VoiceOption>& voices = VoiceOption::allVoices();
    QStringList names;
    for (const VoiceOption& voice : voices) {
        names.append(voice.name);
        EXPECT_EQ(voice.accent, "American");
        EXPECT_EQ(voice.previewText, "Hello! This is how I sound when reading articles and content for you.");
    }
    // List equality is positional, so reordering the catalogue fails here too.
    EXPECT_EQ(names, QStringList({"Rachel", "Adam", "Josh", "Bella", "Antoni", "Elli", "Sam"}));
    EXPECT_EQ(voices.first().id, "21m00Tcm4TlvDq8ikWAM");

    const std::optional<VoiceOption> adam = VoiceOption::voice("pNInz6obpgDQGcFmaJgB");
    ASSERT_TRUE(adam);
    EXPECT_EQ(*adam, (VoiceOption{"pNInz6obpgDQGcFmaJgB", "Adam", "Deep and confident, great for news", VoiceGender::Male,
                                  "American", "News",
                                  "Hello! This is how I sound when reading articles and content for you."}));
    EXPECT_EQ(rawValue(VoiceOption::voice("MF3mGyEYCl7XYWbV9V6O")->gender), "Female");
    // The first letters differ from Adam's id in case alone, so the lookup has to be
    // case-sensitive.
    EXPECT_FALSE(VoiceOption::voice("pninz6obpgdqgcfmajgb"));
    EXPECT_FALSE(VoiceOption::voice(""));

    EXPECT_EQ(fromRawValue<VoiceGender>("Male"), VoiceGender::Male);
    EXPECT_FALSE(fromRawValue<VoiceGender>("male"));
}

TEST(ValueTypesTest, ReaderFonts)
{
    const QList<ReaderFontOption>& options = ReaderFontOption::readerFontOptions();
    QStringList rows;
    for (const ReaderFontOption& option : options)
        rows.append(option.id + "|" + option.name + "|" + option.fontName);
    EXPECT_EQ(rows, QStringList({"georgia|Georgia|Georgia", "palatino|Palatino|Palatino",
                                 "times|Times New Roman|Times New Roman", "system|System|.AppleSystemUIFont",
                                 "helvetica|Helvetica Neue|Helvetica Neue", "avenir|Avenir|Avenir",
                                 "charter|Charter|Charter"}));
    // The two differ in fontName alone, so equality has to take that field into account.
    EXPECT_NE(options.at(0), (ReaderFontOption{"georgia", "Georgia", "Times"}));
    // Equal values must hash equally, or QHash and QSet lookups would miss them.
    EXPECT_EQ(qHash(options.at(0)), qHash(ReaderFontOption{"georgia", "Georgia", "Georgia"}));
}

} // namespace
