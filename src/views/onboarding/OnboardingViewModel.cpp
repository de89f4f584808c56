/*
 * Drives a sequence of setup pages: which page is shown, what is known of each permission, and
 * when a page moves on by itself. A grant can come from opening a page, a user request, a polling
 * timer or a service signal, and these meet in setters that emit only on a real change. Those
 * signals return to handlers here, which schedule at most one delayed advance per permission page
 * through advanceLater. Answers that arrive after the model is destroyed are dropped.
 */
#include "views/onboarding/OnboardingViewModel.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <QHash>
#include <QtConcurrent>
#include <QProcessEnvironment>
#include <algorithm>

#include "app/Configuration.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "platform/DefaultBrowser.h"
#include "platform/MicrophonePermission.h"
#include "platform/linux/ContextApplications.h"
#include "platform/linux/GrantedMicrophonePermission.h"
#include "platform/linux/X11Accessibility.h"
#include "platform/linux/XdgDefaultBrowser.h"
#include "services/AccessibilityService.h"
#include "services/AudioRecorderService.h"

namespace {

constexpr qint64 trustWatchIntervalMs = 1000;
constexpr int trustWatchChecks = 60;
constexpr qint64 advanceWhenTrustedOnArrivalMs = 800;
constexpr qint64 advanceWhenTrustGrantedMs = 500;
constexpr qint64 advanceWhenMicrophoneGrantedMs = 500;

// An id outside the table gives an empty string, which detectDefaultBrowser takes as the cue to
// use the browser's own name.
QString displayNameOf(const QString& bundleId)
{
    static const QHash<QString, QString> names{
        {QStringLiteral("com.google.Chrome"), QStringLiteral("Chrome")},
        {QStringLiteral("com.apple.Safari"), QStringLiteral("Safari")},
        {QStringLiteral("company.thebrowser.Browser"), QStringLiteral("Arc")},
        {QStringLiteral("com.brave.Browser"), QStringLiteral("Brave")},
        {QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox")},
        {QStringLiteral("com.microsoft.edgemac"), QStringLiteral("Microsoft Edge")},
    };
    return names.value(bundleId);
}

// The name the browser's windows go by, as the context detection names them.
QString applicationNameOf(const QString& bundleId, const QString& displayName)
{
    // These can differ from the displayed names: com.google.Chrome is shown as "Chrome" but looked
    // up as "Google Chrome". Other ids fall back to the display name passed in.
    static const QHash<QString, QString> names{
        {QStringLiteral("com.google.Chrome"), QStringLiteral("Google Chrome")},
        {QStringLiteral("com.apple.Safari"), QStringLiteral("Safari")},
        {QStringLiteral("company.thebrowser.Browser"), QStringLiteral("Arc")},
        {QStringLiteral("com.brave.Browser"), QStringLiteral("Brave Browser")},
        {QStringLiteral("org.mozilla.firefox"), QStringLiteral("Firefox")},
        {QStringLiteral("com.microsoft.edgemac"), QStringLiteral("Microsoft Edge")},
    };
    return names.value(bundleId, displayName);
}

// A browser's address is read by keys sent to it, which needs only that it is a browser the
// context detection knows: no key is pressed now, with our own window in front.
bool isReadableBrowser(const QString& appName)
{
    // An unknown name gives false, and so does an entry with a process name; an empty one is what
    // marks a browser here.
    const auto entry = ContextApplications::findByName(appName);
    return entry && entry->processName.isEmpty();
}

} // namespace

OnboardingViewModel::OnboardingViewModel(QObject* parent)
    : OnboardingViewModel(std::make_shared<GrantedMicrophonePermission>(), std::make_shared<XdgDefaultBrowser>(),
                          X11Accessibility::isWaylandSession(QProcessEnvironment::systemEnvironment()), parent)
{
}

OnboardingViewModel::OnboardingViewModel(std::shared_ptr<MicrophonePermission> microphone,
                                         std::shared_ptr<DefaultBrowser> browser, bool waylandSession, QObject* parent)
    : QObject(parent), m_microphone(std::move(microphone)), m_browser(std::move(browser)),
      m_waylandSession(waylandSession), m_canReadBrowser(isReadableBrowser)
{
    detectDefaultBrowser();
    // No service is set yet, so this starts as NotRequested; setAccessibility reads the trust
    // again once there is one.
    m_accessibilityStatus = isTrusted() ? PermissionStatus::Granted : PermissionStatus::NotRequested;
    checkMicrophoneStatus();
    connect(this, &OnboardingViewModel::accessibilityStatusChanged, this, &OnboardingViewModel::onAccessibilityStatusChanged);
    connect(this, &OnboardingViewModel::microphoneStatusChanged, this, &OnboardingViewModel::onMicrophoneStatusChanged);
    // canProceed is computed from the step and these two statuses, so a new input to it needs its
    // signal added here.
    for (auto changed : {&OnboardingViewModel::currentStepChanged, &OnboardingViewModel::accessibilityStatusChanged,
                         &OnboardingViewModel::microphoneStatusChanged})
        connect(this, changed, this, &OnboardingViewModel::canProceedChanged);
}

OnboardingViewModel::~OnboardingViewModel() = default;

void OnboardingViewModel::setAccessibility(AccessibilityService* service)
{
    if (service == m_accessibility)
        return;
    // Otherwise the old service would keep calling onServicePermissionChanged, which reads the new
    // one.
    if (m_accessibility)
        disconnect(m_accessibility, nullptr, this, nullptr);
    m_accessibility = service;
    if (m_accessibility)
        connect(m_accessibility, &AccessibilityService::hasAccessibilityPermissionChanged, this,
                &OnboardingViewModel::onServicePermissionChanged);
    emit accessibilityChanged();
    // Works in both directions: setting a null service takes Granted back to NotRequested.
    setAccessibilityStatus(isTrusted() ? PermissionStatus::Granted : PermissionStatus::NotRequested);
}

bool OnboardingViewModel::isTrusted() const
{
    return !m_waylandSession && m_accessibility && m_accessibility->checkPermission();
}

void OnboardingViewModel::setCurrentStep(int step)
{
    // A pending advance is kept. Leaving page 2 while its advance is due makes isAdvancing false,
    // and coming back before the timer fires makes it true again.
    setStepAndAdvancing(step, m_advancingFrom);
}

void OnboardingViewModel::setStepAndAdvancing(int step, int advancingFrom)
{
    // isAdvancing compares both fields, so its old value is read before either changes. Going from
    // step 2 with advancingFrom 2 to step 3 with -1 turns it from true to false.
    const bool wasAdvancing = isAdvancing();
    m_advancingFrom = advancingFrom;
    if (step != m_currentStep) {
        m_currentStep = step;
        emit currentStepChanged();
    }
    if (isAdvancing() != wasAdvancing)
        emit isAdvancingChanged();
}

void OnboardingViewModel::setAccessibilityStatus(PermissionStatus status)
{
    if (status == m_accessibilityStatus)
        return;
    m_accessibilityStatus = status;
    emit accessibilityStatusChanged();
}

void OnboardingViewModel::setMicrophoneStatus(PermissionStatus status)
{
    if (status == m_microphoneStatus)
        return;
    m_microphoneStatus = status;
    emit microphoneStatusChanged();
}

void OnboardingViewModel::setBrowserStatus(PermissionStatus status)
{
    if (status == m_browserStatus)
        return;
    m_browserStatus = status;
    emit browserStatusChanged();
}

void OnboardingViewModel::setHasPracticed(bool value)
{
    if (value == m_hasPracticed)
        return;
    m_hasPracticed = value;
    emit hasPracticedChanged();
}

bool OnboardingViewModel::canProceed() const
{
    // Only the two permission pages hold the user back, and there Denied, Unknown and NotRequested
    // count alike.
    switch (m_currentStep) {
    case accessibilityPage: return m_accessibilityStatus == PermissionStatus::Granted;
    case microphonePage: return m_microphoneStatus == PermissionStatus::Granted;
    default: return true;
    }
}

void OnboardingViewModel::detectDefaultBrowser()
{
    // An empty answer leaves id and name as they were. Otherwise the name comes from the table,
    // then from the browser itself, then from the generic wording.
    m_browser->lookUp(this, [this](std::optional<DefaultBrowser::Browser> browser) {
        if (!browser)
            return;
        m_defaultBrowserBundleId = browser->bundleId;
        m_defaultBrowserName = displayNameOf(browser->bundleId);
        if (m_defaultBrowserName.isEmpty())
            m_defaultBrowserName = browser->name.isEmpty() ? QStringLiteral("your browser") : browser->name;
        emit defaultBrowserChanged();
    });
}

void OnboardingViewModel::checkMicrophoneStatus()
{
    using Status = MicrophonePermission::Status;
    switch (m_microphone->authorizationStatus()) {
    case Status::NotDetermined: setMicrophoneStatus(PermissionStatus::NotRequested); break;
    case Status::Restricted:
    case Status::Denied: setMicrophoneStatus(PermissionStatus::Denied); break;
    case Status::Authorized: setMicrophoneStatus(PermissionStatus::Granted); break;
    default: setMicrophoneStatus(PermissionStatus::Unknown); break;
    }
}

void OnboardingViewModel::requestAccessibilityPermission()
{
    Log::line(QStringLiteral("Onboarding"), QStringLiteral("Requesting Accessibility permission (will show dialog)..."));
    if (m_accessibility)
        m_accessibility->requestPermission();
    // Each request watches the trust for a minute of its own; a watch outliving the model ends.
    auto checks = std::make_shared<int>(0);
    // The id is known only after repeat returns, yet the callback needs it to cancel itself, so
    // both reach it through a shared pointer.
    auto id = std::make_shared<Scheduler::TimerId>();
    *id = Scheduler::shared().repeat(trustWatchIntervalMs, this, [this, checks, id] {
        ++*checks;
        // A grant goes through the setter, so on the accessibility page it also schedules the
        // advance. Without one, the 60th check ends the watch and leaves the status alone.
        if (isTrusted()) {
            setAccessibilityStatus(PermissionStatus::Granted);
            Scheduler::shared().cancel(*id);
        } else if (*checks >= trustWatchChecks) {
            Scheduler::shared().cancel(*id);
        }
    });
}

void OnboardingViewModel::requestMicrophonePermission()
{
    using Status = MicrophonePermission::Status;
    const QPointer<OnboardingViewModel> self(this);
    // The recorder hears the answer first and the status follows through the scheduler. Both steps
    // test self, since the model may be destroyed in between.
    auto settle = [self](bool granted) {
        if (self && self->m_recorder)
            self->m_recorder->setHasPermission(granted);
        Scheduler::shared().later(self, [self, granted] {
            if (self)
                self->setMicrophoneStatus(granted ? PermissionStatus::Granted : PermissionStatus::Denied);
        });
    };
    // Once there is a decision nobody is asked again: Authorized settles as granted, the rest as
    // denied.
    if (m_microphone->authorizationStatus() != Status::NotDetermined)
        return settle(m_microphone->authorizationStatus() == Status::Authorized);
    m_microphone->requestAccess([self, settle](bool granted) {
        // Queued to the application's thread, so recorder and model are touched there whichever
        // thread the answer comes on.
        QMetaObject::invokeMethod(qApp, [self, settle, granted] { if (self) settle(granted); }, Qt::QueuedConnection);
    });
}

void OnboardingViewModel::requestBrowserPermission()
{
    const QString appName = applicationNameOf(m_defaultBrowserBundleId, m_defaultBrowserName);
    // Read before the worker starts and passed by value, like the check and the name, so the
    // worker does not touch the model.
    const bool trusted = isTrusted();
    auto* watcher = new QFutureWatcher<bool>(this);
    // Connected before setFuture, so a check that ends at once is still noticed. The watcher is
    // the model's child: if the model goes first, the result is dropped.
    connect(watcher, &QFutureWatcher<bool>::finished, this, [this, watcher, appName] {
        watcher->deleteLater();
        if (watcher->result()) {
            setBrowserStatus(PermissionStatus::Granted);
            return;
        }
        Log::line(QStringLiteral("Onboarding"), QStringLiteral("Browser permission error: -1"));
        setBrowserStatus(PermissionStatus::Denied);
        emit manualSetupAlertRequested(appName);
    });
    // Without trust the check is not run and the result is false, which leads to Denied and the
    // manual setup alert.
    watcher->setFuture(QtConcurrent::run([check = m_canReadBrowser, appName, trusted] { return trusted && check(appName); }));
}

QString OnboardingViewModel::manualSetupText(const QString& appName)
{
    return QStringLiteral("Kelvora could not reach %1 on your computer. It reads %1's address only when you open "
                          "the overlay (Super+E) over %1: it presses Ctrl+L and Ctrl+C there, puts your clipboard "
                          "back and stores nothing. No setting grants this:\n\n1. Make sure %1 shows its address bar\n"
                          "2. Use Kelvora in an X11 (Xorg) session\n\nIf it still fails, try using Super+E in %1 first.")
        .arg(appName);
}

QUrl OnboardingViewModel::privacyPolicyUrl()
{
    QUrl url;
    url.setScheme(QStringLiteral("https"));
    url.setHost(Configuration::apiBaseUrl().host());
    url.setPath(QStringLiteral("/privacy"));
    return url;
}

void OnboardingViewModel::openAccessibilitySettings()
{
    if (m_accessibility)
        m_accessibility->openAccessibilitySettings();
}

void OnboardingViewModel::nextStep()
{
    // With pageCount 5 the last step is 4, where this does nothing. canProceed is not consulted,
    // so the caller has to do that.
    if (m_currentStep < pageCount - 1)
        setCurrentStep(m_currentStep + 1);
}

void OnboardingViewModel::previousStep()
{
    if (m_currentStep > 0)
        setCurrentStep(m_currentStep - 1);
}

// Marks fromStep as passing at once and decides about the move when the delay ends. stillWanted is
// called at that later moment, so what it captures must live as long as the model.
void OnboardingViewModel::advanceLater(qint64 delayMs, int fromStep, std::function<bool()> stillWanted)
{
    // Leaving the page during the delay (Back or Continue) cancels nothing but makes the advance moot.
    setStepAndAdvancing(m_currentStep, fromStep);
    Scheduler::shared().schedule(delayMs, this, [this, fromStep, stillWanted = std::move(stillWanted)] {
        const bool advances = m_currentStep == fromStep && stillWanted();
        // The mark is cleared only if it is still this advance's. If the user went on from page 2
        // and page 3 has scheduled its own advance, m_advancingFrom is 3 when page 2's timer
        // fires, and stays 3.
        setStepAndAdvancing(advances ? std::min(m_currentStep + 1, pageCount - 1) : m_currentStep,
                            m_advancingFrom == fromStep ? -1 : m_advancingFrom);
    });
}

void OnboardingViewModel::accessibilityStepAppeared()
{
    // Trust found on arrival advances on its own, slower timer: the advance is claimed before the
    // status changes, so the change does not schedule the quicker one.
    const bool trusted = isTrusted();
    // claim comes second, so arriving without trust does not use up the page's one automatic
    // advance.
    if (trusted && claim(m_accessibilityAutoAdvanced)) {
        advanceLater(advanceWhenTrustedOnArrivalMs, accessibilityPage,
                     [this] { return m_accessibilityStatus == PermissionStatus::Granted; });
    }
    setAccessibilityStatus(trusted ? PermissionStatus::Granted : PermissionStatus::NotRequested);
}

void OnboardingViewModel::onAccessibilityStatusChanged()
{
    // claim must stay last because it spends the page's one advance: a grant seen on another page
    // has to leave it for the later arrival.
    if (m_currentStep != accessibilityPage || m_accessibilityStatus != PermissionStatus::Granted ||
        !claim(m_accessibilityAutoAdvanced))
        return;
    advanceLater(advanceWhenTrustGrantedMs, accessibilityPage, [] { return true; });
}

void OnboardingViewModel::microphoneStepAppeared()
{
    // With this page current, a change to Granted runs onMicrophoneStatusChanged inside this call
    // and claims the advance, so the claim below fails and only one is scheduled. If it was
    // Granted already, no signal comes and the advance is scheduled below.
    checkMicrophoneStatus();
    if (m_microphoneStatus != PermissionStatus::Granted || !claim(m_microphoneAutoAdvanced))
        return;
    advanceLater(advanceWhenMicrophoneGrantedMs, microphonePage,
                 [this] { return m_microphoneStatus == PermissionStatus::Granted; });
}

void OnboardingViewModel::onMicrophoneStatusChanged()
{
    if (m_currentStep != microphonePage || m_microphoneStatus != PermissionStatus::Granted ||
        !claim(m_microphoneAutoAdvanced))
        return;
    advanceLater(advanceWhenMicrophoneGrantedMs, microphonePage, [] { return true; });
}

void OnboardingViewModel::onServicePermissionChanged()
{
    // Takes only a grant, and only on its own page; a withdrawal leaves the status alone until the
    // trust is read again, as in accessibilityStepAppeared.
    if (m_currentStep == accessibilityPage && m_accessibility && m_accessibility->hasAccessibilityPermission())
        setAccessibilityStatus(PermissionStatus::Granted);
}

void OnboardingViewModel::setRecorder(AudioRecorderService* recorder)
{
    // Held without ownership and not told of earlier answers; the microphone request skips it when
    // it is null.
    m_recorder = recorder;
}
