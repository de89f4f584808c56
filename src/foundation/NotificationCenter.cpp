/*
 * Keeps a mutex-guarded list of observers and calls the ones whose name matches a post.
 * Registering appends an entry; removing it, by token or through its context's destruction, marks
 * and erases it. A post copies the matching entries under the lock and delivers without it, either
 * directly on the posting thread or through a call queued to the application object. Both paths
 * end in the same check, which skips entries that have ended since the copy was made.
 */
#include "foundation/NotificationCenter.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
#include <atomic>

struct NotificationCenter::Entry {
    Token token;
    QString name;
    Observer observer;
    // Tells an entry registered without a context from one whose context is gone; the QPointer is
    // null in both cases.
    bool hasContext;
    QPointer<QObject> context;
    Delivery delivery;
    QMetaObject::Connection contextConnection;
    // Atomic because deliver() reads it without the mutex, possibly on another thread than the one
    // removing the entry.
    std::atomic<bool> removed{false};
};

NotificationCenter& NotificationCenter::shared()
{
    // Never destroyed: observers may still be removed while static objects go away at exit.
    static NotificationCenter* center = new NotificationCenter;
    return *center;
}

NotificationCenter::NotificationCenter() = default;

NotificationCenter::~NotificationCenter()
{
    QMutexLocker lock(&m_mutex);
    for (const auto& entry : m_entries) {
        entry->removed = true;
        // The connected lambda holds `this`, so a context that outlives the center must not call
        // it.
        QObject::disconnect(entry->contextConnection);
    }
}

NotificationCenter::Token NotificationCenter::addObserver(const QString& name, Observer observer,
                                                          QObject* context, Delivery delivery)
{
    auto entry = std::make_shared<Entry>();
    entry->name = name;
    entry->observer = std::move(observer);
    entry->hasContext = context != nullptr;
    entry->context = context;
    entry->delivery = delivery;

    QMutexLocker lock(&m_mutex);
    entry->token = m_nextToken++;
    if (context) {
        const Token token = entry->token;
        entry->contextConnection = QObject::connect(context, &QObject::destroyed, [this, token] {
            removeObserver(token);
        });
    }
    m_entries.push_back(entry);
    return entry->token;
}

void NotificationCenter::removeObserver(Token token)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
        if ((*it)->token == token) {
            (*it)->removed = true;
            QObject::disconnect((*it)->contextConnection);
            m_entries.erase(it);
            return;
        }
    }
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo)
{
    // Observers run without the lock, so they may add and remove observers; the ones added
    // now are not part of this post.
    std::vector<std::shared_ptr<Entry>> matching;
    {
        QMutexLocker lock(&m_mutex);
        for (const auto& entry : m_entries) {
            if (entry->name == name)
                matching.push_back(entry);
        }
    }
    for (const auto& entry : matching) {
        if (entry->delivery == Delivery::Synchronous) {
            deliver(*entry, userInfo);
            continue;
        }
        QCoreApplication* app = QCoreApplication::instance();
        if (!app)
            continue; // No event loop will ever run the queued call.
        // The lambda holds its own reference to the entry and a copy of the map, as it runs after
        // post() may have returned.
        QMetaObject::invokeMethod(
            app, [entry, userInfo] { deliver(*entry, userInfo); }, Qt::QueuedConnection);
    }
}

void NotificationCenter::deliver(const Entry& entry, const QVariantMap& userInfo)
{
    if (entry.removed || (entry.hasContext && !entry.context))
        return;
    entry.observer(userInfo);
}
