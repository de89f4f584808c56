#include <gtest/gtest.h>

#include "app/ContentURL.h"

namespace {

TEST(ContentURLTest, OnlyKelvoraReadAddressesNameAContent)
{
    const struct {
        QString url;
        QString id;
    } cases[] = {
        {"kelvora://read/abc123", "abc123"},
        {"kelvora://read/abc/def", "abc"},
        {"kelvora://read//abc", "abc"},
        {"kelvora://read/abc?from=mail#top", "abc"},
        {"kelvora://read/a%20b", "a b"},
        {"kelvora://read/%E2%9C%93", "✓"},
        {"kelvora://read", ""},
        {"kelvora://read/", ""},
        {"kelvora://read?id=abc", ""},
        // The scheme and the host are compared exactly as written.
        {"Kelvora://read/capital", ""},
        {"kelvora://READ/upper", ""},
        {"kelvora://other/x", ""},
        {"https://read/x", ""},
        {"kelvora:read/abc", ""},
        {"kelvora://reader/abc", ""},
        {"kelvora://other@read.example/abc", ""},
        // Not valid addresses at all.
        {"kelvora://read/%ZZ", ""},
        {"kelvora://read/a b", ""},
        {"", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ContentURL::contentId(c.url), c.id) << c.url.toStdString();
}

// An address far longer than any real one is refused whole, not cut to a prefix.
TEST(ContentURLTest, AnOverlongAddressNamesNothing)
{
    const QString prefix = QStringLiteral("kelvora://read/");
    EXPECT_EQ(ContentURL::contentId(prefix + QString(8192 - prefix.size(), 'x')).size(), 8192 - prefix.size());
    EXPECT_EQ(ContentURL::contentId(prefix + QString(8193 - prefix.size(), 'x')), QString());
}

} // namespace
