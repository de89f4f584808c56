#pragma once

#include <QByteArray>
#include <QString>
#include <qcoro/qcorotask.h>

// Where secrets are kept: the desktop's keyring, never a plain file.
class SecretStore {
public:
    enum class Status {
        Ok,
        // Nothing is stored under the key (reading) or there was nothing to delete.
        NotFound,
        // No keyring answered, or it refused; `error` says why.
        Unavailable,
    };
    struct Result {
        Status status = Status::Ok;
        QByteArray data; // the secret, when reading succeeded
        QString error;
    };

    virtual ~SecretStore() = default;

    virtual QCoro::Task<Result> read(const QString& key) = 0;
    virtual QCoro::Task<Result> write(const QString& key, const QByteArray& secret) = 0;
    virtual QCoro::Task<Result> remove(const QString& key) = 0;
};
