#pragma once

#include <QCoro/QCoroTask>
#include <QVersionNumber>

#include "platform/Updater.h"

class QNetworkAccessManager;

// Our own small updater. The feed is a JSON object {"version": "1.2.0", "build": "120",
// "url": "https://..."}; a version above the running one is an update. Without a feed it offers
// no checks at all. It finds updates; installing them is left to the system's package tools.
class FeedUpdater final : public Updater {
    Q_OBJECT

public:
    static const QString errorDomain;

    FeedUpdater(QNetworkAccessManager& network, std::optional<QUrl> feed, QVersionNumber currentVersion,
                QObject* parent = nullptr);

    void setDelegate(UpdaterDelegate* delegate) override { m_delegate = delegate; }
    void startUpdater() override {}
    void checkForUpdates() override;

    std::optional<QUrl> feedURL() const override { return m_feed; }
    bool automaticallyChecksForUpdates() const override { return false; }
    double updateCheckInterval() const override { return 86400.0; }
    bool canCheckForUpdates() const override { return m_feed.has_value() && !m_checking; }

private:
    QCoro::Task<> check();
    void setChecking(bool checking);
    void abort(const QString& description, qint64 code);

    QNetworkAccessManager& m_network;
    std::optional<QUrl> m_feed;
    QVersionNumber m_currentVersion;
    UpdaterDelegate* m_delegate = nullptr;
    bool m_checking = false;
};
