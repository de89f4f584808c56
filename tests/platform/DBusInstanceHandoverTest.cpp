/*
 * Checks that one session-bus connection at a time can claim the instance name, and that a process
 * without a bus still claims successfully.
 */
#include <QDBusConnection>
#include <gtest/gtest.h>

#include "platform/linux/DBusInstanceHandover.h"

namespace {

TEST(DBusInstanceHandoverTest, OnlyOneInstanceHoldsTheNameUntilItGoes)
{
    if (!QDBusConnection::sessionBus().isConnected())
        GTEST_SKIP() << "needs the test session's D-Bus";
    // The bus tells owners of a name apart by connection, so a second connection lets one process
    // play both instances.
    QDBusConnection other = QDBusConnection::connectToBus(QDBusConnection::SessionBus, "second-instance");
    {
        DBusInstanceHandover first;
        ASSERT_TRUE(first.claim());
        DBusInstanceHandover second(other);
        EXPECT_FALSE(second.claim());
    }
    DBusInstanceHandover afterwards(other);
    EXPECT_TRUE(afterwards.claim());
}

TEST(DBusInstanceHandoverTest, WithoutASessionBusEveryProcessRunsAlone)
{
    // Qt gives a disconnected connection for an unknown name.
    DBusInstanceHandover handover(QDBusConnection(QStringLiteral("no-such-connection")));
    EXPECT_TRUE(handover.claim());
    EXPECT_FALSE(handover.handOver({"kelvora://read/x"}));
}

} // namespace
