/*
 * Checks how a chat reply that arrives as raw bytes becomes text, in two separate steps. A reader
 * object collects bytes, hands back each line once its line break is there and keeps the rest for
 * the next call. The static read then turns one such line into a piece of text, the end mark or a
 * skip.
 */
#include <gtest/gtest.h>

#include "services/ChatStreamReader.h"

namespace {

using Line = ChatStreamReader::Line;
using Kind = Line::Kind;

Line piece(const QString& text)
{
    return Line{Kind::Piece, text};
}

} // namespace

TEST(ChatStreamReaderTest, EachLineIsReadByTheFirstRuleThatFits)
{
    const Line skip{};
    const Line end{Kind::End, {}};
    const struct {
        QByteArray line;
        Line read;
    } cases[] = {
        {"0:\"Hello\"", piece("Hello")},
        {R"(0:"She said \"hi\"\nthen left")", piece("She said \"hi\"\nthen left")},
        {"0:\"caf\xc3\xa9 \\u263A\"", piece(QStringLiteral("café ☺"))},
        {"0: \"spaced\"", piece("spaced")},
        {"0:\"\"", piece("")},
        {"0:\"a\",\"b\"", skip},
        {"0:\"a\"],[\"b\"", skip},
        {"0:42", skip},
        {"0:{\"content\":\"x\"}", skip},
        {"0:", skip},
        {"0:\"unterminated", skip},
        {"0:\"\xff\"", skip},
        {"", skip},
        {"e:{\"finishReason\":\"stop\"}", skip},
        {"d:{\"finishReason\":\"stop\"}", skip},
        {"2:[\"x\"]", skip},
        {"hello", skip},
        {"data: {\"content\":\"Hi\"}", piece("Hi")},
        {"data: {\"content\":\"Hi\",\"id\":3}", piece("Hi")},
        {"data: [DONE]", end},
        {"data:[DONE]", skip},
        {"data:{\"content\":\"Hi\"}", skip},
        {"data: [DONE] ", skip},
        {"data: {\"text\":\"Hi\"}", skip},
        {"data: {\"content\":5}", skip},
        {"data: [\"Hi\"]", skip},
        {"data: not json", skip},
        {"data: {\"content\":\"\xc3\"}", skip},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        EXPECT_EQ(ChatStreamReader::read(c.line), c.read);
    }
}

TEST(ChatStreamReaderTest, LinesAreCutAtLineBreaksWhateverTheReadsCarry)
{
    ChatStreamReader reader;
    // The first read ends inside the two bytes of é, so that line is held until \xa9 arrives. One
    // \r before \n belongs to the break: x\r\r\n gives x\r. The y and z\r left over join, and
    // takeRest gives them as yz, once.
    EXPECT_EQ(reader.append("0:\"a\"\r\n0:\"caf\xc3"), QList<QByteArray>{"0:\"a\""});
    EXPECT_EQ(reader.append("\xa9\"\n\n"), (QList<QByteArray>{"0:\"caf\xc3\xa9\"", ""}));
    EXPECT_EQ(reader.append("x\r\r\ny"), QList<QByteArray>{"x\r"});
    EXPECT_EQ(reader.append("z\r"), QList<QByteArray>{});
    EXPECT_EQ(reader.takeRest(), QByteArray("yz"));
    EXPECT_EQ(reader.takeRest(), std::nullopt);
    EXPECT_EQ(reader.append("n\n"), QList<QByteArray>{"n"});
}
