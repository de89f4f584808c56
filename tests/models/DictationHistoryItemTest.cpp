/*
 * Checks two places where a dictation history item handles stored data that may be malformed. A
 * recording path is reduced to its file name, or to nothing if no real name is left, and a stored
 * history decodes as a whole or not at all.
 */
#include <QDateTime>
#include <QUuid>
#include <gtest/gtest.h>

#include "models/DictationHistoryItem.h"

TEST(DictationHistoryItemTest, OnlyTheFileNamePartOfAStoredRecordingPathIsUsed)
{
    // The directory part is dropped whether relative or absolute. A last component that is empty,
    // one dot or two dots names no file, so "recordings/" gives nothing rather than "recordings".
    const struct {
        std::optional<QString> stored;
        std::optional<QString> name;
    } cases[] = {
        {"dictation_1767268800.25.m4a", "dictation_1767268800.25.m4a"},
        {"../../.config/Kelvora/defaults.json", "defaults.json"},
        {"/home/ada/notes.txt", "notes.txt"},
        {"..", std::nullopt},
        {"recordings/..", std::nullopt},
        {".", std::nullopt},
        {"recordings/", std::nullopt},
        {"", std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        DictationHistoryItem item;
        item.audioFilePath = c.stored;
        EXPECT_EQ(item.recordingFileName(), c.name) << qPrintable(c.stored.value_or("(none)"));
    }
}

TEST(DictationHistoryItemTest, AStoredHistoryWithOneBadElementDoesNotDecode)
{
    const QByteArray good = R"({"id":"0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F","rawTranscript":"a","polishedText":"b","createdAt":788961600.25})";
    const auto decoded = DictationHistoryItem::fromStoredForm("[" + good + "]");
    ASSERT_TRUE(decoded);
    ASSERT_EQ(decoded->size(), 1);
    EXPECT_EQ(decoded->first().id, QUuid::fromString(QStringLiteral("0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F")));
    // Stored times count seconds from 2001-01-01 UTC: 788961600.25 is 9131 days, 12 hours and 0.25
    // seconds, hence noon and 250 ms.
    EXPECT_EQ(decoded->first().createdAt, QDateTime(QDate(2026, 1, 1), QTime(12, 0, 0, 250), Qt::UTC));
    EXPECT_EQ(decoded->first().durationMs, std::nullopt);

    // The last four inputs put a valid element before one with a single flaw, so skipping the bad
    // element would be noticed.
    for (const QByteArray& bad : {
             QByteArray("not json"),
             QByteArray(R"({"items":[]})"),
             "[" + good + R"(,{"id":"not-a-uuid","rawTranscript":"a","polishedText":"b","createdAt":0}])",
             "[" + good + R"(,{"id":"0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F","rawTranscript":"a","createdAt":0}])",
             "[" + good + R"(,{"id":"0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F","rawTranscript":"a","polishedText":"b","createdAt":"2026-01-01T12:00:00Z"}])",
             "[" + good + R"(,{"id":"0F6B2E1C-6D0A-4C55-9E44-7A1B3C2D4E5F","rawTranscript":"a","polishedText":"b","createdAt":0,"durationMs":1.5}])",
         })
        EXPECT_FALSE(DictationHistoryItem::fromStoredForm(bad)) << bad.constData();
}
