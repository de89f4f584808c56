#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>

class APIService;
class AppSettings;
class DictationStore;
class PrivacyChangeQueue;
class UrlOpener;

// The Data & Privacy page: privacy mode, changed only through a confirmation whose choice tells
// the server; the size of the local history and its deletion; the two web pages.
//
// The switch never writes the setting: a flip raises the warning for the asked direction, and
// only the warning's buttons change the mode. The server work of each change goes through the
// process-wide privacy queue and goes on when the page has closed; a closed page is not touched.
class PrivacySettingsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(PrivacySettingsViewModel)
    Q_PROPERTY(bool privacyMode READ privacyMode NOTIFY privacyModeChanged)
    Q_PROPERTY(QString modeTitle READ modeTitle NOTIFY privacyModeChanged)
    Q_PROPERTY(QString modeDescription READ modeDescription NOTIFY privacyModeChanged)
    Q_PROPERTY(QString modeSymbol READ modeSymbol NOTIFY privacyModeChanged)
    Q_PROPERTY(bool isUpdatingPrivacyMode READ isUpdatingPrivacyMode NOTIFY isUpdatingPrivacyModeChanged)
    Q_PROPERTY(bool showsProgress READ showsProgress NOTIFY showsProgressChanged)
    Q_PROPERTY(QString countLine READ countLine NOTIFY countLineChanged)
    Q_PROPERTY(QString storageLine READ storageLine CONSTANT)
    Q_PROPERTY(bool showingDeleteConfirmation MEMBER m_showingDeleteConfirmation NOTIFY alertsChanged)
    Q_PROPERTY(bool showingPrivacyModeOffWarning MEMBER m_showingPrivacyModeOffWarning NOTIFY alertsChanged)
    Q_PROPERTY(bool showingPrivacyModeOnWarning MEMBER m_showingPrivacyModeOnWarning NOTIFY alertsChanged)

public:
    // For the QML page: the shared settings, history, backend client, queue and desktop.
    explicit PrivacySettingsView(QObject* parent = nullptr);
    PrivacySettingsView(AppSettings& settings, DictationStore& store, APIService& api, PrivacyChangeQueue& queue,
                        UrlOpener& urlOpener, QObject* parent = nullptr);

    bool privacyMode() const;
    QString modeTitle() const;
    QString modeDescription() const;
    QString modeSymbol() const;
    bool isUpdatingPrivacyMode() const { return m_isUpdatingPrivacyMode; }
    bool showsProgress() const;
    // "57 transcripts stored locally": the whole local history, not the shown page; the failed
    // entries, which hold only a recording, are counted apart (", and 3 recordings of failed
    // dictations").
    QString countLine() const;
    // Where the recordings lie, the home folder written "~".
    QString storageLine() const;
    bool showingDeleteConfirmation() const { return m_showingDeleteConfirmation; }
    bool showingPrivacyModeOffWarning() const { return m_showingPrivacyModeOffWarning; }
    bool showingPrivacyModeOnWarning() const { return m_showingPrivacyModeOnWarning; }

    // The switch was flipped to `requested`: raises the warning for that direction only.
    Q_INVOKABLE void requestPrivacyMode(bool requested);
    Q_INVOKABLE void requestDeleteHistory();
    // "Delete" of the confirmation: the local history and its recordings.
    Q_INVOKABLE void deleteHistory();
    // "Enable Sync" of the off-warning.
    Q_INVOKABLE void enableSync();
    // "Keep Server Data" of the on-warning.
    Q_INVOKABLE void enablePrivacyModeKeepingServerData();
    // "Delete Server Data" of the on-warning.
    Q_INVOKABLE void enablePrivacyModeDeletingServerData();
    // Sends `privacyMode` to the backend without waiting.
    void updateServerPrivacyMode(bool privacyMode);
    Q_INVOKABLE void openDataControls();
    Q_INVOKABLE void openPrivacyPolicy();

signals:
    void privacyModeChanged();
    void isUpdatingPrivacyModeChanged();
    void showsProgressChanged();
    void countLineChanged();
    void alertsChanged();

private:
    void setUpdatingPrivacyMode(bool updating);
    void openWebPage(const QString& path);

    AppSettings& m_settings;
    DictationStore& m_store;
    APIService& m_api;
    PrivacyChangeQueue& m_queue;
    UrlOpener& m_urlOpener;
    bool m_isUpdatingPrivacyMode = false;
    bool m_showingDeleteConfirmation = false;
    bool m_showingPrivacyModeOffWarning = false;
    bool m_showingPrivacyModeOnWarning = false;
};
