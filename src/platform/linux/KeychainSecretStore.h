#pragma once

#include "platform/SecretStore.h"

namespace QKeychain {
class Job;
}

// Secrets in the Secret Service (gnome-keyring, KWallet, ...) through QtKeychain, under one
// service name. QtKeychain's plain-text fallback stays off: where no Secret Service answers,
// every call reports Unavailable and nothing is written anywhere.
class KeychainSecretStore final : public SecretStore {
public:
    explicit KeychainSecretStore(QString service);

    QCoro::Task<Result> read(const QString& key) override;
    QCoro::Task<Result> write(const QString& key, const QByteArray& secret) override;
    QCoro::Task<Result> remove(const QString& key) override;

private:
    template <typename Job>
    Job* prepare(const QString& key) const;
    static Result outcome(const QKeychain::Job& job);
    // Runs `job` to its end and deletes it.
    static QCoro::Task<Result> run(QKeychain::Job* job);

    QString m_service;
};
