#pragma once

#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

// An update the updater found: the version shown to people, the build, and where it lies.
struct UpdateItem {
    QString displayVersionString;
    QString versionString;
    std::optional<QUrl> fileURL;
};

// Why a check or a download failed.
struct UpdateError {
    QString localizedDescription;
    QString domain;
    qint64 code = 0;
};

// Told how each check and download ended.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;
    virtual void didFindValidUpdate(const UpdateItem& item) = 0;
    virtual void didNotFindUpdate(const UpdateError& error) = 0;
    virtual void didAbortWithError(const UpdateError& error) = 0;
    virtual void didDownloadUpdate(const UpdateItem& item) = 0;
    virtual void failedToDownloadUpdate(const UpdateItem& item, const UpdateError& error) = 0;
};

// The program's software updater: checks an update feed and reports to its delegate. Every
// check it starts ends in exactly one of found, not found or aborted.
class Updater : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool canCheckForUpdates READ canCheckForUpdates NOTIFY canCheckForUpdatesChanged)

public:
    using QObject::QObject;

    virtual void setDelegate(UpdaterDelegate* delegate) = 0;
    virtual void startUpdater() = 0;
    Q_INVOKABLE virtual void checkForUpdates() = 0;

    virtual std::optional<QUrl> feedURL() const = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
    virtual double updateCheckInterval() const = 0;
    virtual bool canCheckForUpdates() const = 0;

signals:
    void canCheckForUpdatesChanged();
};
