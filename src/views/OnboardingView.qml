import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// The five pages a signed-in user passes once: welcome, account, Accessibility, microphone with a
// practice dictation, and the browser. The pages are built once, so what each shows survives
// going back and forth; a page's arrival work runs when it becomes the current one.
Rectangle {
    id: view
    objectName: "onboardingView"

    property AuthService auth: null
    property AccessibilityService accessibility: null

    // The user finished or skipped the last page.
    signal complete()

    color: Theme.windowBackground

    OnboardingViewModel {
        id: model
        objectName: "onboardingViewModel"
        accessibility: view.accessibility
    }

    function handlePrimaryAction() {
        if (model.currentStep === 4)
            view.complete();
        else
            model.nextStep();
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: Math.min(parent.width, 520)
        height: Math.min(parent.height, 480)
        spacing: 0

        Row {
            objectName: "progressDots"
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 24
            spacing: 8
            Repeater {
                model: 5
                Rectangle {
                    required property int index
                    width: 8
                    height: 8
                    radius: 4
                    color: index <= model.currentStep ? Theme.accent : Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.3)
                }
            }
        }

        StackLayout {
            objectName: "onboardingPages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: model.currentStep

            WelcomeStep {}
            AccountStep {
                onboarding: model
                auth: view.auth
                isCurrent: model.currentStep === 1
            }
            AccessibilityStep {
                onboarding: model
                isCurrent: model.currentStep === 2
            }
            MicrophonePracticeStep {
                onboarding: model
                isCurrent: model.currentStep === 3
            }
            BrowserStep {
                onboarding: model
            }
        }

        RowLayout {
            objectName: "onboardingFooter"
            Layout.fillWidth: true
            Layout.margins: 24
            Layout.preferredHeight: 32

            Button {
                objectName: "backButton"
                visible: model.currentStep >= 2
                flat: true
                text: qsTr("Back")
                onClicked: model.previousStep()
            }
            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "skipPracticeButton"
                visible: model.currentStep === 3 && model.microphoneStatus === OnboardingViewModel.Granted
                flat: true
                text: qsTr("Skip practice")
                Layout.rightMargin: 12
                onClicked: model.nextStep()
            }
            Button {
                objectName: "skipButton"
                visible: model.currentStep === 4
                flat: true
                text: qsTr("Skip")
                Layout.rightMargin: 12
                onClicked: view.complete()
            }
            Button {
                objectName: "primaryButton"
                visible: model.currentStep !== 1
                highlighted: true
                enabled: model.canProceed
                text: model.currentStep === 4 ? qsTr("Get Started") : qsTr("Continue")
                onClicked: view.handlePrimaryAction()
            }
        }
    }
}
