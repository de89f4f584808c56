#pragma once

#include <QMutex>
#include <QObject>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <vector>

// Process-wide named notifications with a user-info map. Observers run synchronously on
// the posting thread, in the order they registered; an observer registered with
// Delivery::Queued runs on a later turn of the main event loop instead.
class NotificationCenter {
public:
    using Observer = std::function<void(const QVariantMap& userInfo)>;
    using Token = quint64;
    enum class Delivery { Synchronous, Queued };

    static NotificationCenter& shared();

    NotificationCenter();
    ~NotificationCenter();
    NotificationCenter(const NotificationCenter&) = delete;
    NotificationCenter& operator=(const NotificationCenter&) = delete;

    // `context`, when given, ends the registration when that object is destroyed.
    Token addObserver(const QString& name, Observer observer, QObject* context = nullptr,
                      Delivery delivery = Delivery::Synchronous);
    void removeObserver(Token token);
    void post(const QString& name, const QVariantMap& userInfo = {});

private:
    struct Entry;
    static void deliver(const Entry& entry, const QVariantMap& userInfo);

    QMutex m_mutex;
    // Shared so that a post in progress or a queued delivery keeps an entry alive after its
    // removal; the entry's `removed` flag then stops the call.
    std::vector<std::shared_ptr<Entry>> m_entries;
    Token m_nextToken = 1;
};
