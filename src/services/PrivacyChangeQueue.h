#pragma once

#include <QObject>
#include <QString>
#include <functional>
#include <optional>
#include <qcoro/qcorotask.h>

#include "foundation/SerialExecutor.h"

class AuthService;

// The server work of privacy-mode changes (deleting the server's history, the profile update,
// the history sync), one change at a time for the whole process: a change starts only when the
// one before it has ended, so the server receives the user's choices in the order they were
// made. A change queued for a user who is no longer signed in when its turn comes is dropped,
// so that it never goes out with another user's token.
class PrivacyChangeQueue : public QObject {
    Q_OBJECT

public:
    using Change = std::function<QCoro::Task<>()>;

    static PrivacyChangeQueue& shared();

    explicit PrivacyChangeQueue(AuthService& auth, QObject* parent = nullptr);

    // Runs `change` in its turn; true when it ran, false when it was dropped. `change` is called
    // only once its turn has come, and must not throw.
    QCoro::Task<bool> run(Change change);
    // Changes waiting for their turn, the running one not included.
    qsizetype waitingCount() const { return m_executor.waitingCount(); }

private:
    std::optional<QString> currentUserId() const;

    AuthService& m_auth;
    SerialExecutor m_executor;
};
