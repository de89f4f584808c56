/*
 * Starts the updater, asks it for checks and turns its delegate callbacks into the state the
 * settings show. autoCheck() and checkForUpdates() meet in startCheck(), which marks the check as
 * running; the outcome comes back through a callback, whose changes onMain() applies on a later
 * turn before it emits stateChanged. checkState() and checkMessage() store nothing and are worked
 * out from those fields at each call.
 */
#include "services/UpdateService.h"

#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "services/AnalyticsService.h"

namespace {

const QString tag = QStringLiteral("UpdateService");
constexpr qint64 autoCheckDelayMs = 3000;

void log(const QString& message)
{
    Log::line(tag, message);
}

QString urlText(const std::optional<QUrl>& url)
{
    return url ? url->toString() : QStringLiteral("nil");
}

// Seconds as a floating-point number always shows a decimal point: 86400.0, 0.5.
QString secondsText(double seconds)
{
    QString text = QString::number(seconds, 'g', 15);
    // 86400 prints as "86400" and gains ".0"; an exponent form such as "1e+20" is left as it is.
    if (!text.contains(QLatin1Char('.')) && !text.contains(QLatin1Char('e')))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

UpdateService::UpdateService(Updater& updater, std::function<bool()> isApplicationActive, QObject* parent)
    : QObject(parent), m_isApplicationActive(std::move(isApplicationActive))
{
    log(QStringLiteral("Initializing..."));
    m_updaterController = &updater;
    // The delegate is set before the start, so that a report made during it already has a
    // receiver.
    updater.setDelegate(this);
    updater.startUpdater();
    log(QStringLiteral("Feed URL: ") + urlText(updater.feedURL()));
    log(QStringLiteral("Automatic checks: ") + (updater.automaticallyChecksForUpdates() ? "true" : "false"));
    log(QStringLiteral("Check interval: ") + secondsText(updater.updateCheckInterval()) + QStringLiteral("s"));
    Scheduler::shared().schedule(autoCheckDelayMs, this, [this] { autoCheck(); });
}

// Without a feed there is nothing to check against, so no check is offered or started.
void UpdateService::autoCheck()
{
    if (!m_updaterController->feedURL()) {
        log(QStringLiteral("No update feed configured, skipping auto-check"));
        return;
    }
    // Asked when the timer fires, not at construction. A skipped automatic check is not scheduled
    // again.
    if (!m_isApplicationActive()) {
        log(QStringLiteral("App not active, skipping auto-check"));
        return;
    }
    log(QStringLiteral("Auto-check triggered"));
    startCheck();
}

// Goes straight to startCheck(), without the tests autoCheck() makes.
void UpdateService::checkForUpdates()
{
    log(QStringLiteral("Manual check triggered"));
    startCheck();
}

// The order decides, as several fields can be set at once: after an update was found and a later
// check failed, m_updateAvailable is still true, yet the state is Failed.
UpdateService::CheckState UpdateService::checkState() const
{
    if (m_isChecking)
        return CheckState::Checking;
    if (m_lastError)
        return CheckState::Failed;
    if (m_updateAvailable)
        return CheckState::UpdateAvailable;
    return m_lastCheckDate ? CheckState::UpToDate : CheckState::NotChecked;
}

QString UpdateService::checkMessage() const
{
    // All states are listed and there is no default, so a compiler that warns about unhandled enum
    // values points here when one is added.
    switch (checkState()) {
    case CheckState::Failed:
        return lastErrorOrEmpty();
    case CheckState::UpdateAvailable:
        return availableVersionOrEmpty();
    case CheckState::NotChecked:
    case CheckState::Checking:
    case CheckState::UpToDate:
        break;
    }
    return {};
}

void UpdateService::startCheck()
{
    // Set before the updater is called, so an outcome it reports at once, applied later through
    // onMain(), is not overwritten. The version found earlier stays until a new outcome.
    m_isChecking = true;
    m_lastError.reset();
    emit stateChanged();
    m_updaterController->checkForUpdates();
}

// The change runs after the callback has returned, so it must capture copies, not the callback's
// references. One signal follows the whole change, so listeners see its fields together.
void UpdateService::onMain(std::function<void()> change)
{
    Scheduler::shared().later(this, [this, change = std::move(change)] {
        change();
        emit stateChanged();
    });
}

void UpdateService::didFindValidUpdate(const UpdateItem& item)
{
    log(QStringLiteral("✅ Found update: v%1 (build %2)").arg(item.displayVersionString, item.versionString));
    log(QStringLiteral("   URL: ") + urlText(item.fileURL));
    onMain([this, version = item.displayVersionString] {
        m_isChecking = false;
        m_updateAvailable = true;
        m_availableVersion = version;
        m_lastCheckDate = Scheduler::shared().now();
        // Checks from the menu bypass startCheck(), so an older error may still be set here and
        // would hide the update found.
        m_lastError.reset();
    });
}

void UpdateService::didNotFindUpdate(const UpdateError&)
{
    log(QStringLiteral("ℹ️ No update available"));
    log(QStringLiteral("   Current version is latest"));
    onMain([this] {
        m_isChecking = false;
        m_updateAvailable = false;
        m_availableVersion.reset();
        m_lastCheckDate = Scheduler::shared().now();
    });
}

// A failed check is no check: the date of the last one that ended stays, so the settings never
// show "up to date" beside the error.
void UpdateService::didAbortWithError(const UpdateError& error)
{
    log(QStringLiteral("❌ Update check failed:"));
    log(QStringLiteral("   ") + error.localizedDescription);
    log(QStringLiteral("   Domain: ") + error.domain);
    log(QStringLiteral("   Code: %1").arg(error.code));
    // The whole error is copied because both the state and the analytics report use it on the
    // later turn.
    onMain([this, error] {
        m_isChecking = false;
        m_lastError = error.localizedDescription;
        AnalyticsService::shared().captureError(
            {error.localizedDescription, QStringLiteral("UpdateError"), error.domain, error.code},
            QStringLiteral("update_check"));
    });
}

// Logs only: a finished download changes no published state.
void UpdateService::didDownloadUpdate(const UpdateItem& item)
{
    log(QStringLiteral("✅ Download complete: v") + item.displayVersionString);
}

void UpdateService::failedToDownloadUpdate(const UpdateItem& item, const UpdateError& error)
{
    log(QStringLiteral("❌ Download failed:"));
    log(QStringLiteral("   Version: ") + item.displayVersionString);
    log(QStringLiteral("   Error: ") + error.localizedDescription);
    // The update stays marked as available, but the error outranks it: "timed out" shows as
    // "Download failed: timed out" until the error is cleared.
    onMain([this, description = error.localizedDescription] {
        m_lastError = QStringLiteral("Download failed: ") + description;
    });
}
