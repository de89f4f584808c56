/*
 * Turns the state of an update service into the texts and flags a settings page binds to, and
 * passes on its two actions, the update check and the support mail. The readings that depend on
 * the service are worked out on each call, and stateChanged tells QML to read them again. The
 * service may be null, so the getters either go through offersChecks or test the pointer
 * themselves.
 */
#include "views/settings/SupportSettingsView.h"

#include <QStringList>
#include <QUrl>

#include "app/BuildInfo.h"
#include "app/Configuration.h"
#include "platform/UrlOpener.h"

SupportSettingsView::SupportSettingsView(QObject* parent)
    : SupportSettingsView(UrlOpener::shared(), BuildInfo::shortVersion(), BuildInfo::build(), parent)
{
}

SupportSettingsView::SupportSettingsView(UrlOpener& urlOpener, std::optional<QString> shortVersion,
                                         std::optional<QString> build, QObject* parent)
    : QObject(parent), m_urlOpener(urlOpener), m_shortVersion(std::move(shortVersion)), m_build(std::move(build))
{
}

void SupportSettingsView::setUpdateService(UpdateService* service)
{
    // The QPointer reads as null once its service is destroyed, so passing null after that also
    // ends here and emits nothing.
    if (service == m_updateService)
        return;
    if (m_updateService)
        disconnect(m_updateService, nullptr, this, nullptr);
    m_updateService = service;
    if (m_updateService) {
        connect(m_updateService, &UpdateService::stateChanged, this, &SupportSettingsView::stateChanged);
        connect(&m_updateService->updater(), &Updater::canCheckForUpdatesChanged, this,
                &SupportSettingsView::stateChanged);
    }
    // Both signals come after the swap, so a binding that reads back at once meets the new
    // service.
    emit updateServiceChanged();
    emit stateChanged();
}

QString SupportSettingsView::versionLine() const
{
    // The two-argument arg fills both places in one pass, so a percent sign and digit inside the
    // version text is not filled in again.
    return QStringLiteral("Version %1 (%2)")
        .arg(m_shortVersion.value_or(QStringLiteral("1.0.0")), m_build.value_or(QStringLiteral("1")));
}

bool SupportSettingsView::offersChecks() const
{
    // True also means the service is not null; callers rely on that and use the pointer without a
    // test of their own.
    return m_updateService && m_updateService->updater().feedURL().has_value();
}

SupportSettingsView::UpdateStatus SupportSettingsView::status() const
{
    if (!offersChecks())
        return UpdateStatus::None;
    // The order ranks the answers: a running check hides an update found earlier, and an update
    // found hides an error.
    if (m_updateService->isChecking())
        return UpdateStatus::Checking;
    if (m_updateService->updateAvailable())
        return UpdateStatus::UpdateAvailable;
    // A failed check also records its date; "Up to date" beside the error would contradict it.
    if (m_updateService->lastCheckDate() && !m_updateService->lastError())
        return UpdateStatus::UpToDate;
    return UpdateStatus::None;
}

bool SupportSettingsView::showsErrorBanner() const
{
    return offersChecks() && m_updateService->lastError().has_value();
}

QString SupportSettingsView::errorText() const
{
    return m_updateService ? m_updateService->lastErrorOrEmpty() : QString();
}

QString SupportSettingsView::checkButtonTitle() const
{
    return m_updateService && m_updateService->isChecking() ? QStringLiteral("Checking...")
                                                            : QStringLiteral("Check for Updates");
}

QString SupportSettingsView::aboutLine() const
{
    // None and Checking add no third part, so the line then ends with the version.
    QStringList shown{QStringLiteral("Kelvora"), versionLine()};
    if (status() == UpdateStatus::UpdateAvailable)
        shown.append(QStringLiteral("Update available"));
    else if (status() == UpdateStatus::UpToDate)
        shown.append(QStringLiteral("Up to date"));
    return shown.join(QStringLiteral(", "));
}

bool SupportSettingsView::canCheck() const
{
    return offersChecks() && !m_updateService->isChecking();
}

QString SupportSettingsView::supportEmail() const
{
    return Configuration::supportEmail();
}

void SupportSettingsView::checkForUpdates()
{
    if (canCheck())
        m_updateService->checkForUpdates();
}

void SupportSettingsView::openSupportMail()
{
    // Strict parsing makes a malformed address an invalid URL instead of repairing it, and the
    // test below then opens nothing.
    const QUrl url(QStringLiteral("mailto:") + supportEmail(), QUrl::StrictMode);
    if (url.isValid())
        m_urlOpener.open(url);
}
