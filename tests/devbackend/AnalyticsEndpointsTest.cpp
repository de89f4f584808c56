/*
 * Posts the same analytics batch to the local backend gzip-compressed and plain, and checks that
 * the journal holds the same decoded object for both.
 */
#include <QJsonArray>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "foundation/Gzip.h"
#include "support/DevBackend.h"

TEST(AnalyticsEndpointsTest, BatchesAreJournaledDecoded)
{
    DevBackend backend;
    ASSERT_FALSE(backend.baseUrl().isEmpty());
    const QJsonObject batch{{"api_key", "kva_test"}, {"batch", QJsonArray{QJsonObject{{"event", "app_launched"}}}}};
    const auto taken = backend.send("POST", "/batch/", Gzip::compress(QJsonDocument(batch).toJson()),
                                    {{"Content-Encoding", "gzip"}, {"Content-Type", "application/json"}});
    EXPECT_EQ(taken.status, 200);
    EXPECT_EQ(backend.send("POST", "/batch/", QJsonDocument(batch).toJson()).status, 200);
    const QJsonArray received = backend.journal("/batch/");
    ASSERT_EQ(received.size(), 2);
    // The entry keeps the whole posted object under its own "batch" key, so api_key is compared
    // too.
    EXPECT_EQ(received[0]["batch"], batch);
    EXPECT_EQ(received[1]["batch"], batch);

    // Sent after the journal was read, so these refusals cannot change the count of two.
    EXPECT_EQ(backend.send("POST", "/batch/", "not gzip", {{"Content-Encoding", "gzip"}}).status, 400);
    EXPECT_EQ(backend.send("POST", "/batch/", QJsonDocument(QJsonObject{{"batch", 1}}).toJson()).status, 400);
}
