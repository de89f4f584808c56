/*
 * Shows the privacy mode and the local history's size, and carries out the confirmed changes. A
 * change is written to the local settings first, then a task for the server is put on the queue; a
 * server failure is logged and does not turn the local setting back. Two of the three changes also
 * disable the switch until their task has had its turn. Signals of the settings and the store are
 * passed on, so the page's texts follow changes made elsewhere too.
 */
#include "views/settings/PrivacySettingsView.h"

#include <QDir>
#include <QPointer>
#include <QUrl>

#include "app/Configuration.h"
#include "foundation/Log.h"
#include "foundation/Paths.h"
#include "models/AppSettings.h"
#include "platform/UrlOpener.h"
#include "services/APIService.h"
#include "services/DictationStore.h"
#include "services/PrivacyChangeQueue.h"

namespace {

void log(const QString& message)
{
    Log::line(QStringLiteral("Privacy"), message);
}

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Passes the privacy mode alone; the other three profile arguments stay empty.
QCoro::Task<> updateProfile(APIService& api, bool privacyMode)
{
    return api.updateProfile(std::nullopt, std::nullopt, std::nullopt, privacyMode);
}

// Runs `change` in its turn of the queue, then lets the page, if it is still open, enable its
// switch again; also when the change was dropped.
QCoro::Task<> runThenEnableSwitch(PrivacyChangeQueue& queue, PrivacyChangeQueue::Change change,
                                  QPointer<QObject> page, std::function<void()> enableSwitch)
{
    // The arguments that must survive this wait are taken by value, as the caller has returned by
    // then. The page may be destroyed meanwhile: its QPointer is then null and enableSwitch, which
    // captures the page, must not run.
    co_await queue.run(std::move(change));
    if (page)
        enableSwitch();
}

} // namespace

PrivacySettingsView::PrivacySettingsView(QObject* parent)
    : PrivacySettingsView(AppSettings::shared(), DictationStore::shared(), APIService::shared(),
                          PrivacyChangeQueue::shared(), UrlOpener::shared(), parent)
{
}

PrivacySettingsView::PrivacySettingsView(AppSettings& settings, DictationStore& store, APIService& api,
                                         PrivacyChangeQueue& queue, UrlOpener& urlOpener, QObject* parent)
    : QObject(parent), m_settings(settings), m_store(store), m_api(api), m_queue(queue), m_urlOpener(urlOpener)
{
    connect(&m_settings, &AppSettings::privacyModeChanged, this, &PrivacySettingsView::privacyModeChanged);
    connect(&m_store, &DictationStore::itemsChanged, this, &PrivacySettingsView::countLineChanged);
    connect(&m_store, &DictationStore::isSyncingChanged, this, &PrivacySettingsView::showsProgressChanged);
}

bool PrivacySettingsView::privacyMode() const
{
    return m_settings.privacyMode();
}

QString PrivacySettingsView::modeTitle() const
{
    return privacyMode() ? QStringLiteral("Privacy Mode On") : QStringLiteral("Privacy Mode Off");
}

QString PrivacySettingsView::modeDescription() const
{
    return privacyMode() ? QStringLiteral("Your dictation transcripts are stored locally on this device only. "
                                          "Nothing is synced to the cloud.")
                         : QStringLiteral("Your dictation history syncs across all your devices.");
}

QString PrivacySettingsView::modeSymbol() const
{
    return privacyMode() ? QStringLiteral("lock.shield.fill") : QStringLiteral("lock.shield");
}

bool PrivacySettingsView::showsProgress() const
{
    // Two sources feed this value, so both the store's syncing signal and setUpdatingPrivacyMode()
    // have to announce it.
    return m_store.isSyncing() || m_isUpdatingPrivacyMode;
}

QString PrivacySettingsView::countLine() const
{
    const QString transcripts = QString::number(m_store.transcriptCount()) + QStringLiteral(" transcripts stored locally");
    // Whatever is not a transcript counts as a failed dictation: 60 entries with 57 transcripts
    // leave 3, giving "57 transcripts stored locally, and 3 recordings of failed dictations". Zero
    // adds nothing, and one has its own singular wording.
    const qsizetype failed = m_store.allItems().size() - m_store.transcriptCount();
    if (failed == 0)
        return transcripts;
    if (failed == 1)
        return transcripts + QStringLiteral(", and 1 recording of a failed dictation");
    return transcripts + QStringLiteral(", and %1 recordings of failed dictations").arg(failed);
}

QString PrivacySettingsView::storageLine() const
{
    QString folder = QDir::cleanPath(Paths::applicationSupport());
    const QString home = QDir::cleanPath(QDir::homePath());
    // The slash in the comparison stops at a whole folder name. With home "/home/u", "/home/u/app"
    // loses its first 7 characters and becomes "~/app", while "/home/u2/app" stays as it is.
    if (folder == home || folder.startsWith(home + u'/'))
        folder = u'~' + folder.mid(home.size());
    return QStringLiteral("Audio files are saved in ") + folder + u'/';
}

void PrivacySettingsView::requestPrivacyMode(bool requested)
{
    // Only a flag is raised, so privacyMode() still reports the stored mode while the warning is
    // open. The three flags share one signal, and QML can write them, as they are MEMBER
    // properties.
    if (requested)
        m_showingPrivacyModeOnWarning = true;
    else
        m_showingPrivacyModeOffWarning = true;
    emit alertsChanged();
}

void PrivacySettingsView::requestDeleteHistory()
{
    m_showingDeleteConfirmation = true;
    emit alertsChanged();
}

void PrivacySettingsView::deleteHistory()
{
    m_store.clearAll();
}

void PrivacySettingsView::enableSync()
{
    // The switch is disabled before the setting changes, so it cannot be flipped again while this
    // change waits in the queue.
    setUpdatingPrivacyMode(true);
    m_settings.setPrivacyMode(false);
    log(QStringLiteral("Turning OFF privacy mode, calling server..."));
    // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
    // handle. The change captures the two services rather than the page, because it may run after
    // the page is gone.
    runThenEnableSwitch(
        m_queue,
        [&api = m_api, &store = m_store]() -> QCoro::Task<> {
            try {
                co_await updateProfile(api, false);
                log(QStringLiteral("Server update successful (privacyMode: false)"));
            } catch (const APIError& error) {
                log(QStringLiteral("Failed to update server: ") + error.debugDescription());
            }
            // Stands after the try block, so the sync starts once the server has answered, and
            // also when the update failed. It is not awaited; from here the store's own syncing
            // state keeps the progress showing.
            store.syncWithServer();
        },
        this, [this] { setUpdatingPrivacyMode(false); });
}

void PrivacySettingsView::enablePrivacyModeKeepingServerData()
{
    // Leaves the switch enabled, unlike the other two changes, since nothing here waits for the
    // server.
    m_settings.setPrivacyMode(true);
    updateServerPrivacyMode(true);
}

void PrivacySettingsView::enablePrivacyModeDeletingServerData()
{
    setUpdatingPrivacyMode(true);
    m_settings.setPrivacyMode(true);
    runThenEnableSwitch(
        m_queue,
        [&api = m_api, &store = m_store]() -> QCoro::Task<> {
            // Both calls share one try block: the deletion goes first, and an APIError from it
            // skips the profile update. The error is logged and the switch is still enabled
            // afterwards.
            try {
                co_await store.deleteAllFromServer();
                co_await updateProfile(api, true);
            } catch (const APIError& error) {
                log(QStringLiteral("Failed to delete/update: ") + error.debugDescription());
            }
        },
        this, [this] { setUpdatingPrivacyMode(false); });
}

void PrivacySettingsView::updateServerPrivacyMode(bool privacyMode)
{
    log(QStringLiteral("Updating server privacy mode to: ") + text(privacyMode));
    // The flag is captured by value, as the task can outlive this call.
    m_queue.run([&api = m_api, privacyMode]() -> QCoro::Task<> {
        try {
            co_await updateProfile(api, privacyMode);
            log(QStringLiteral("Server update successful (privacyMode: ") + text(privacyMode) + u')');
        } catch (const APIError& error) {
            log(QStringLiteral("Failed to update server: ") + error.debugDescription());
        }
    });
}

void PrivacySettingsView::openDataControls()
{
    openWebPage(QStringLiteral("/data-controls"));
}

void PrivacySettingsView::openPrivacyPolicy()
{
    openWebPage(QStringLiteral("/privacy"));
}

void PrivacySettingsView::setUpdatingPrivacyMode(bool updating)
{
    if (updating == m_isUpdatingPrivacyMode)
        return;
    // showsProgress() is computed from this flag, so its signal must go out together with the
    // flag's own.
    m_isUpdatingPrivacyMode = updating;
    emit isUpdatingPrivacyModeChanged();
    emit showsProgressChanged();
}

void PrivacySettingsView::openWebPage(const QString& path)
{
    const QUrl url = Configuration::address(Configuration::webBaseUrl(), path);
    // Only valid web addresses reach the desktop; a malformed one or another scheme opens nothing
    // and reports nothing.
    if (url.isValid() && (url.scheme() == u"https" || url.scheme() == u"http"))
        m_urlOpener.open(url);
}
