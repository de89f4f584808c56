/*
 * Pins down who gets called when a notification is posted, and when. Most tests register observers
 * that append a label to a shared call record, post once or twice, and compare the record with the
 * expected order. They cover observers that come or go before, during and after a post,
 * registrations tied to a QObject's lifetime, and queued delivery, which needs a turn of the event
 * loop before anything shows up in the record.
 */
#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>
#include <memory>

#include "foundation/NotificationCenter.h"

namespace {

const QString kName = QStringLiteral("userDidChange");

class NotificationCenterTest : public ::testing::Test {
protected:
    // Appends `label` to the call record whenever `kName` is posted.
    NotificationCenter::Token record(const QString& label, QObject* context = nullptr,
                                     NotificationCenter::Delivery delivery = NotificationCenter::Delivery::Synchronous)
    {
        // The lambda holds the fixture's pointer, so it may run only while the fixture lives; the
        // label is copied because the argument may be a temporary.
        return center.addObserver(kName, [this, label](const QVariantMap&) { calls.append(label); }, context, delivery);
    }

    NotificationCenter center;
    QStringList calls;
};

} // namespace

TEST_F(NotificationCenterTest, CallsObserversOfTheNameInRegistrationOrderWithTheUserInfo)
{
    QVariantMap received;
    record(QStringLiteral("settings"));
    center.addObserver(QStringLiteral("other"), [this](const QVariantMap&) { calls.append(QStringLiteral("other")); });
    // Registered between two recorded observers, so the expected order also shows that a different
    // name in between takes no place in it.
    center.addObserver(kName, [&](const QVariantMap& info) {
        calls.append(QStringLiteral("history"));
        received = info;
    });
    record(QStringLiteral("third"));

    center.post(kName, {{QStringLiteral("id"), 7}});

    EXPECT_EQ(calls, QStringList({"settings", "history", "third"}));
    EXPECT_EQ(received.value(QStringLiteral("id")).toInt(), 7);
}

TEST_F(NotificationCenterTest, RemovedObserverIsNotCalled)
{
    const auto token = record(QStringLiteral("a"));
    record(QStringLiteral("b"));
    center.removeObserver(token);
    center.removeObserver(token);  // twice is harmless
    center.removeObserver(999999); // unknown too
    center.post(kName);
    EXPECT_EQ(calls, QStringList{"b"});
}

TEST_F(NotificationCenterTest, ObserverRemovingItselfDuringAPostIsNotCalledAgain)
{
    NotificationCenter::Token self = 0;
    // The token is captured by reference because it is assigned only after addObserver returns; a
    // copy would still hold 0 when the observer runs.
    self = center.addObserver(kName, [&](const QVariantMap&) {
        calls.append(QStringLiteral("self"));
        center.removeObserver(self);
    });
    record(QStringLiteral("after"));

    center.post(kName);
    // The first post gives "self" and "after", the second only "after": removal in the middle of a
    // post must not make the next observer miss its turn.
    center.post(kName);

    EXPECT_EQ(calls, QStringList({"self", "after", "after"}));
}

TEST_F(NotificationCenterTest, ObserverRemovedByAnEarlierOneDuringAPostIsSkipped)
{
    NotificationCenter::Token victim = 0;
    // The remover has to be registered first so that it runs before its victim; it reads the
    // victim's token at post time, when that has been filled in.
    center.addObserver(kName, [&](const QVariantMap&) {
        calls.append(QStringLiteral("remover"));
        center.removeObserver(victim);
    });
    victim = record(QStringLiteral("victim"));
    record(QStringLiteral("last"));

    center.post(kName);

    EXPECT_EQ(calls, QStringList({"remover", "last"}));
}

TEST_F(NotificationCenterTest, ObserverAddedDuringAPostWaitsForTheNextPost)
{
    bool added = false;
    center.addObserver(kName, [&](const QVariantMap&) {
        calls.append(QStringLiteral("adder"));
        if (!added) {
            // Keeps the second post from registering another newcomer, so that post adds exactly
            // "adder" and "newcomer".
            added = true;
            record(QStringLiteral("newcomer"));
        }
    });

    center.post(kName);
    EXPECT_EQ(calls, QStringList{"adder"});
    center.post(kName);
    EXPECT_EQ(calls, QStringList({"adder", "adder", "newcomer"}));
}

TEST_F(NotificationCenterTest, ContextDestructionEndsTheRegistration)
{
    auto context = std::make_unique<QObject>();
    const auto token = record(QStringLiteral("owned"), context.get());
    record(QStringLiteral("free"));

    center.post(kName);
    // Destroying the context is the only thing that ends this registration; the observer without a
    // context still hears the second post.
    context.reset();
    center.post(kName);
    center.removeObserver(token); // already gone: harmless

    EXPECT_EQ(calls, QStringList({"owned", "free", "free"}));
}

TEST_F(NotificationCenterTest, ContextDestroyedByAnEarlierObserverDuringAPostIsSkipped)
{
    auto context = std::make_unique<QObject>();
    // The context dies after the post has begun but before its own observer's turn, so liveness
    // has to be checked at each call and not just at the start.
    center.addObserver(kName, [&](const QVariantMap&) { context.reset(); });
    record(QStringLiteral("owned"), context.get());

    center.post(kName);

    EXPECT_TRUE(calls.isEmpty());
}

TEST(NotificationCenter, ContextOutlivingItsCenterIsHarmless)
{
    // Declared outside the inner block so that it is destroyed after the center.
    QObject context;
    {
        NotificationCenter center;
        center.addObserver(kName, [](const QVariantMap&) {}, &context);
    }
    // context's destruction at the end of scope must not reach the destroyed center
}

TEST_F(NotificationCenterTest, QueuedObserverRunsOnALaterTurnOfTheEventLoop)
{
    QVariantMap received;
    center.addObserver(
        kName,
        [&](const QVariantMap& info) {
            calls.append(QStringLiteral("queued"));
            received = info;
        },
        nullptr, NotificationCenter::Delivery::Queued);
    record(QStringLiteral("sync"));

    center.post(kName, {{QStringLiteral("n"), 1}});
    // The queued observer was registered first, yet only the synchronous one has run when post
    // returns.
    EXPECT_EQ(calls, QStringList{"sync"});

    QCoreApplication::processEvents();
    EXPECT_EQ(calls, QStringList({"sync", "queued"}));
    // The user info has to survive until delivery, as the map passed to post was a temporary that
    // is gone by now.
    EXPECT_EQ(received.value(QStringLiteral("n")).toInt(), 1);
}

TEST_F(NotificationCenterTest, QueuedDeliveryIsDroppedWhenTheObserverOrItsContextWentAwayMeanwhile)
{
    auto context = std::make_unique<QObject>();
    const auto removed = record(QStringLiteral("removed"), nullptr, NotificationCenter::Delivery::Queued);
    record(QStringLiteral("context"), context.get(), NotificationCenter::Delivery::Queued);
    record(QStringLiteral("kept"), nullptr, NotificationCenter::Delivery::Queued);

    // Leaves three deliveries pending. One loses its observer and one its context before the event
    // loop runs, so only "kept" arrives.
    center.post(kName);
    center.removeObserver(removed);
    context.reset();
    QCoreApplication::processEvents();

    EXPECT_EQ(calls, QStringList{"kept"});
}

TEST(NotificationCenter, SharedIsOneInstance)
{
    EXPECT_EQ(&NotificationCenter::shared(), &NotificationCenter::shared());
}
