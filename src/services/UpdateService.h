#pragma once

#include <QDateTime>
#include <QObject>
#include <functional>
#include <optional>

#include "platform/Updater.h"

// Owns the software updater: one automatic check 3 s after start while the program is in
// front, the manual check of the settings, and the outcome of every check for the settings to
// show. Checks from the menu go to the updater directly (CheckForUpdatesViewModel).
class UpdateService : public QObject, public UpdaterDelegate {
    Q_OBJECT
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY stateChanged)
    Q_PROPERTY(bool updateAvailable READ updateAvailable NOTIFY stateChanged)
    Q_PROPERTY(QString availableVersion READ availableVersionOrEmpty NOTIFY stateChanged)
    Q_PROPERTY(QDateTime lastCheckDate READ lastCheckDateOrNull NOTIFY stateChanged)
    Q_PROPERTY(QString lastError READ lastErrorOrEmpty NOTIFY stateChanged)
    Q_PROPERTY(CheckState checkState READ checkState NOTIFY stateChanged)
    Q_PROPERTY(QString checkMessage READ checkMessage NOTIFY stateChanged)

public:
    // What a page shows of the checks, derived from the published fields so that no screen
    // puts "up to date" beside an error: a check running, the last failure, an update found,
    // the last check finding none, or no check ended yet.
    enum class CheckState { NotChecked, Checking, Failed, UpdateAvailable, UpToDate };
    Q_ENUM(CheckState)

    static UpdateService& shared();

    // Starts the updater at once and schedules the automatic check.
    UpdateService(Updater& updater, std::function<bool()> isApplicationActive, QObject* parent = nullptr);

    Q_INVOKABLE void checkForUpdates();
    Updater& updater() const { return *m_updaterController; }

    bool isChecking() const { return m_isChecking; }
    bool updateAvailable() const { return m_updateAvailable; }
    const std::optional<QString>& availableVersion() const { return m_availableVersion; }
    const std::optional<QDateTime>& lastCheckDate() const { return m_lastCheckDate; }
    const std::optional<QString>& lastError() const { return m_lastError; }
    QString availableVersionOrEmpty() const { return m_availableVersion.value_or(QString()); }
    QDateTime lastCheckDateOrNull() const { return m_lastCheckDate.value_or(QDateTime()); }
    QString lastErrorOrEmpty() const { return m_lastError.value_or(QString()); }
    CheckState checkState() const;
    // The failure's text when the state is Failed, the version found when UpdateAvailable.
    QString checkMessage() const;

    void didFindValidUpdate(const UpdateItem& item) override;
    void didNotFindUpdate(const UpdateError& error) override;
    void didAbortWithError(const UpdateError& error) override;
    void didDownloadUpdate(const UpdateItem& item) override;
    void failedToDownloadUpdate(const UpdateItem& item, const UpdateError& error) override;

signals:
    void stateChanged();

private:
    void autoCheck();
    void startCheck();
    // Changes of published state happen on a later turn of the main event loop.
    void onMain(std::function<void()> change);

    bool m_isChecking = false;
    bool m_updateAvailable = false;
    std::optional<QString> m_availableVersion;
    std::optional<QDateTime> m_lastCheckDate;
    std::optional<QString> m_lastError;
    Updater* m_updaterController = nullptr;
    std::function<bool()> m_isApplicationActive;
};
