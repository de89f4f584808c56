/*
 * Runs changes one after another on a serial executor, each bound to the user who was signed in
 * when it was queued.
 */
#include "services/PrivacyChangeQueue.h"

#include "foundation/Log.h"
#include "services/AuthService.h"

PrivacyChangeQueue::PrivacyChangeQueue(AuthService& auth, QObject* parent) : QObject(parent), m_auth(auth) {}

QCoro::Task<bool> PrivacyChangeQueue::run(Change change)
{
    const std::optional<QString> queuedFor = currentUserId();
    // The turn is held across the change's waits: the next change waits for this one's end.
    const SerialExecutor::Turn turn = co_await m_executor.turn();
    // Two absent users compare equal, so a change queued while signed out still runs if nobody has
    // signed in meanwhile.
    if (currentUserId() != queuedFor) {
        Log::line(QStringLiteral("Privacy"), QStringLiteral("Dropped a queued privacy change: its user has signed out"));
        co_return false;
    }
    co_await change();
    co_return true;
}

std::optional<QString> PrivacyChangeQueue::currentUserId() const
{
    const std::optional<AuthUser> user = m_auth.user();
    return user ? std::optional(user->id) : std::nullopt;
}
