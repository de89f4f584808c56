#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <optional>

#include "services/UpdateService.h"

class UrlOpener;

// The Support page: the program's version, what the update checks found, the manual check and
// the support mail link. Follows every change of the update service; keeps no state of its own.
class SupportSettingsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SupportSettingsViewModel)
    Q_PROPERTY(UpdateService* updateService READ updateService WRITE setUpdateService NOTIFY updateServiceChanged REQUIRED)
    Q_PROPERTY(QString versionLine READ versionLine CONSTANT)
    // Without an update feed the page offers no check and shows no status.
    Q_PROPERTY(bool offersChecks READ offersChecks NOTIFY stateChanged)
    Q_PROPERTY(UpdateStatus status READ status NOTIFY stateChanged)
    Q_PROPERTY(bool showsErrorBanner READ showsErrorBanner NOTIFY stateChanged)
    Q_PROPERTY(QString errorText READ errorText NOTIFY stateChanged)
    Q_PROPERTY(QString checkButtonTitle READ checkButtonTitle NOTIFY stateChanged)
    // What the card beside the check shows, as one line for a screen reader.
    Q_PROPERTY(QString aboutLine READ aboutLine NOTIFY stateChanged)
    Q_PROPERTY(bool canCheck READ canCheck NOTIFY stateChanged)
    Q_PROPERTY(QString supportEmail READ supportEmail CONSTANT)

public:
    // What shows beside the program's name.
    enum class UpdateStatus { None, Checking, UpdateAvailable, UpToDate };
    Q_ENUM(UpdateStatus)

    // For the QML page: the version of this build, the desktop's mail handler.
    explicit SupportSettingsView(QObject* parent = nullptr);
    SupportSettingsView(UrlOpener& urlOpener, std::optional<QString> shortVersion, std::optional<QString> build,
                        QObject* parent = nullptr);

    UpdateService* updateService() const { return m_updateService; }
    void setUpdateService(UpdateService* service);

    // "Version 1.2.0 (120)", with "1.0.0" and "1" where the build did not say.
    QString versionLine() const;
    bool offersChecks() const;
    UpdateStatus status() const;
    bool showsErrorBanner() const;
    QString errorText() const;
    QString checkButtonTitle() const;
    // "Kelvora, Version 1.2.0 (120), Up to date": the name, the version and the status shown.
    QString aboutLine() const;
    bool canCheck() const;
    QString supportEmail() const;

    Q_INVOKABLE void checkForUpdates();
    // Hands "mailto:" and the support address to the desktop's mail handler.
    Q_INVOKABLE void openSupportMail();

signals:
    void updateServiceChanged();
    void stateChanged();

private:
    UrlOpener& m_urlOpener;
    std::optional<QString> m_shortVersion;
    std::optional<QString> m_build;
    QPointer<UpdateService> m_updateService;
};
