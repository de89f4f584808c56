#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>
#include <QUrl>
#include <functional>
#include <memory>
#include <utility>

#include "services/AccessibilityService.h"

class AudioRecorderService;
class DefaultBrowser;
class MicrophonePermission;

// The onboarding's shared state: the page shown, what is known of the permissions the program
// depends on, and the default browser's name. Persists nothing. The pages' automatic advances
// are decided here too, so that they run on the scheduler's clock.
class OnboardingViewModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(AccessibilityService* accessibility READ accessibility WRITE setAccessibility NOTIFY accessibilityChanged)
    Q_PROPERTY(int currentStep READ currentStep WRITE setCurrentStep NOTIFY currentStepChanged)
    Q_PROPERTY(PermissionStatus accessibilityStatus READ accessibilityStatus WRITE setAccessibilityStatus NOTIFY accessibilityStatusChanged)
    Q_PROPERTY(PermissionStatus microphoneStatus READ microphoneStatus NOTIFY microphoneStatusChanged)
    Q_PROPERTY(PermissionStatus browserStatus READ browserStatus WRITE setBrowserStatus NOTIFY browserStatusChanged)
    Q_PROPERTY(QString defaultBrowserName READ defaultBrowserName NOTIFY defaultBrowserChanged)
    Q_PROPERTY(QString defaultBrowserBundleId READ defaultBrowserBundleId NOTIFY defaultBrowserChanged)
    Q_PROPERTY(bool hasPracticed READ hasPracticed WRITE setHasPracticed NOTIFY hasPracticedChanged)
    Q_PROPERTY(bool canProceed READ canProceed NOTIFY canProceedChanged)
    // The page shown moves on by itself in a moment: it is only passed through.
    Q_PROPERTY(bool isAdvancing READ isAdvancing NOTIFY isAdvancingChanged)
    // Under Wayland the keys and selections of other programs are out of reach whatever is granted.
    Q_PROPERTY(bool isWaylandSession READ isWaylandSession CONSTANT)

public:
    enum class PermissionStatus { Unknown, Granted, Denied, NotRequested };
    Q_ENUM(PermissionStatus)

    static constexpr int pageCount = 5;
    static constexpr int accessibilityPage = 2;
    static constexpr int microphonePage = 3;

    // For QML: the desktop's microphone permission and default browser.
    explicit OnboardingViewModel(QObject* parent = nullptr);
    OnboardingViewModel(std::shared_ptr<MicrophonePermission> microphone, std::shared_ptr<DefaultBrowser> browser,
                        bool waylandSession, QObject* parent = nullptr);
    ~OnboardingViewModel() override;

    AccessibilityService* accessibility() const { return m_accessibility; }
    // Also tells the model the trust as the service sees it now.
    void setAccessibility(AccessibilityService* service);
    // The recorder told of the microphone answer; none in tests that need none.
    void setRecorder(AudioRecorderService* recorder);

    int currentStep() const { return m_currentStep; }
    void setCurrentStep(int step);
    PermissionStatus accessibilityStatus() const { return m_accessibilityStatus; }
    void setAccessibilityStatus(PermissionStatus status);
    PermissionStatus microphoneStatus() const { return m_microphoneStatus; }
    PermissionStatus browserStatus() const { return m_browserStatus; }
    void setBrowserStatus(PermissionStatus status);
    QString defaultBrowserName() const { return m_defaultBrowserName; }
    QString defaultBrowserBundleId() const { return m_defaultBrowserBundleId; }
    bool hasPracticed() const { return m_hasPracticed; }
    void setHasPracticed(bool value);
    bool isWaylandSession() const { return m_waylandSession; }

    bool canProceed() const;
    bool isAdvancing() const { return m_advancingFrom == m_currentStep; }

    void detectDefaultBrowser();
    Q_INVOKABLE void checkMicrophoneStatus();
    Q_INVOKABLE void requestAccessibilityPermission();
    Q_INVOKABLE void requestMicrophonePermission();
    Q_INVOKABLE void requestBrowserPermission();
    Q_INVOKABLE void openAccessibilitySettings();
    // No desktop has one place where a microphone is allowed, so there is nothing to open.
    Q_INVOKABLE void openMicrophoneSettings() {}
    // The privacy policy: the "/privacy" page of the backend's host, always over https.
    Q_INVOKABLE static QUrl privacyPolicyUrl();
    // The alert's text after a failed browser check, naming the browser as `appName`.
    Q_INVOKABLE static QString manualSetupText(const QString& appName);

    // Whether the browser of that application name can be read; runs off the main thread.
    using BrowserCheck = std::function<bool(const QString& appName)>;
    void setBrowserCheck(BrowserCheck check) { m_canReadBrowser = std::move(check); }
    Q_INVOKABLE void nextStep();
    Q_INVOKABLE void previousStep();

    // The Accessibility page became the current page.
    Q_INVOKABLE void accessibilityStepAppeared();
    // The microphone page became the current page.
    Q_INVOKABLE void microphoneStepAppeared();

signals:
    void accessibilityChanged();
    void currentStepChanged();
    void accessibilityStatusChanged();
    void microphoneStatusChanged();
    void browserStatusChanged();
    void defaultBrowserChanged();
    void hasPracticedChanged();
    void canProceedChanged();
    void isAdvancingChanged();
    // The browser could not be reached: the alert for setting it up by hand is due.
    void manualSetupAlertRequested(const QString& appName);

private:
    bool isTrusted() const;
    void setMicrophoneStatus(PermissionStatus status);
    void onAccessibilityStatusChanged();
    void onServicePermissionChanged();
    void onMicrophoneStatusChanged();
    // Each page advances by itself at most once: false when it already did.
    static bool claim(bool& autoAdvanced) { return !std::exchange(autoAdvanced, true); }
    void advanceLater(qint64 delayMs, int fromStep, std::function<bool()> stillWanted);
    // Changes the step or the page about to move on, telling whether the shown page is passing.
    void setStepAndAdvancing(int step, int advancingFrom);

    std::shared_ptr<MicrophonePermission> m_microphone;
    std::shared_ptr<DefaultBrowser> m_browser;
    bool m_waylandSession;
    BrowserCheck m_canReadBrowser;
    QPointer<AccessibilityService> m_accessibility;
    QPointer<AudioRecorderService> m_recorder;

    int m_currentStep = 0;
    PermissionStatus m_accessibilityStatus = PermissionStatus::Unknown;
    PermissionStatus m_microphoneStatus = PermissionStatus::Unknown;
    PermissionStatus m_browserStatus = PermissionStatus::Unknown;
    QString m_defaultBrowserName = QStringLiteral("your browser");
    QString m_defaultBrowserBundleId;
    bool m_hasPracticed = false;
    bool m_accessibilityAutoAdvanced = false;
    bool m_microphoneAutoAdvanced = false;
    // The page whose automatic advance is due, or -1.
    int m_advancingFrom = -1;
};
