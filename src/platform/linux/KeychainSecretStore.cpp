#include "platform/linux/KeychainSecretStore.h"

#include <coroutine>
#include <qt6keychain/keychain.h>

namespace {

// Starts `job` and resumes the caller once it has finished. The resumption is queued, so a job
// that fails inside start() still resumes its caller properly, on the next turn.
struct Run {
    QKeychain::Job* job;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> caller)
    {
        QObject::connect(job, &QKeychain::Job::finished, job, [caller] { caller.resume(); }, Qt::QueuedConnection);
        job->start();
    }
    void await_resume() const noexcept {}
};

} // namespace

KeychainSecretStore::KeychainSecretStore(QString service) : m_service(std::move(service)) {}

template <typename Job>
Job* KeychainSecretStore::prepare(const QString& key) const
{
    auto* job = new Job(m_service);
    job->setKey(key);
    job->setInsecureFallback(false);
    // Deleted by the caller after reading its outcome: deleting itself could drop the queued resumption.
    job->setAutoDelete(false);
    return job;
}

SecretStore::Result KeychainSecretStore::outcome(const QKeychain::Job& job)
{
    switch (job.error()) {
    case QKeychain::NoError:
        return {};
    case QKeychain::EntryNotFound:
        return {Status::NotFound, {}, job.errorString()};
    default:
        return {Status::Unavailable, {}, job.errorString()};
    }
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::run(QKeychain::Job* job)
{
    co_await Run{job};
    Result result = outcome(*job);
    if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(job); read && result.status == Status::Ok)
        result.data = read->binaryData();
    job->deleteLater();
    co_return result;
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::read(const QString& key)
{
    return run(prepare<QKeychain::ReadPasswordJob>(key));
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::write(const QString& key, const QByteArray& secret)
{
    auto* job = prepare<QKeychain::WritePasswordJob>(key);
    job->setBinaryData(secret);
    return run(job);
}

QCoro::Task<SecretStore::Result> KeychainSecretStore::remove(const QString& key)
{
    return run(prepare<QKeychain::DeletePasswordJob>(key));
}
