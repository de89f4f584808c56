#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QString>

#include "services/DictationService.h"
#include "views/onboarding/OnboardingViewModel.h"

// The practice dictation of the microphone page. It starts nothing itself: the user's dictation
// key drives the shared dictation service, and this page shows what comes of it. Only a result
// that arrives while the page lives counts; one held from before is not a practice.
class MicrophonePracticeStep : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(MicrophonePracticeStepModel)
    Q_PROPERTY(DictationService* dictation READ dictation WRITE setDictation NOTIFY dictationChanged)
    Q_PROPERTY(OnboardingViewModel* onboarding READ onboarding WRITE setOnboarding NOTIFY onboardingChanged)
    Q_PROPERTY(QString practiceText READ practiceText NOTIFY practiceTextChanged)
    Q_PROPERTY(bool isListening READ isListening NOTIFY isListeningChanged)
    Q_PROPERTY(QString boxText READ boxText NOTIFY boxChanged)
    Q_PROPERTY(BoxLook boxLook READ boxLook NOTIFY boxChanged)
    Q_PROPERTY(bool showsKeyHint READ showsKeyHint NOTIFY showsKeyHintChanged)

public:
    // The practice box's outline: accent while listening, green over a transcript, gray otherwise.
    enum class BoxLook { Idle, Listening, Transcribed };
    Q_ENUM(BoxLook)

    explicit MicrophonePracticeStep(QObject* parent = nullptr);

    DictationService* dictation() const { return m_dictation; }
    void setDictation(DictationService* dictation);
    OnboardingViewModel* onboarding() const { return m_onboarding; }
    void setOnboarding(OnboardingViewModel* onboarding);

    QString practiceText() const { return m_practiceText; }
    bool isListening() const;
    QString boxText() const;
    BoxLook boxLook() const;
    // The hint on a dictation key that the desktop takes for itself: until the first practice
    // result, and not while listening (the key evidently works then).
    bool showsKeyHint() const;

signals:
    void dictationChanged();
    void onboardingChanged();
    void practiceTextChanged();
    void isListeningChanged();
    void boxChanged();
    void showsKeyHintChanged();
    // A new practice result has been taken, whether or not its transcript differs.
    void practiced();

private:
    void lastResultChanged();
    void stateChanged();

    QPointer<DictationService> m_dictation;
    QPointer<OnboardingViewModel> m_onboarding;
    QString m_practiceText;
    bool m_wasListening = false;
};
