/*
 * Subscribes on construction and unsubscribes on destruction, collecting each post's user info in
 * order of arrival.
 */
#pragma once

#include <QList>
#include <QVariantMap>

#include "foundation/NotificationCenter.h"

// Records every post of one notification name while it lives.
class NotificationRecorder {
public:
    NotificationRecorder(NotificationCenter& center, const QString& name) : m_center(center)
    {
        m_token = center.addObserver(name, [this](const QVariantMap& userInfo) { posts.append(userInfo); });
    }
    ~NotificationRecorder() { m_center.removeObserver(m_token); }
    // The observer captures `this`, so a copy would receive no posts and would remove the same
    // token again.
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    QList<QVariantMap> posts;

private:
    // Must outlive the recorder, whose destructor calls it.
    NotificationCenter& m_center;
    NotificationCenter::Token m_token = 0;
};
