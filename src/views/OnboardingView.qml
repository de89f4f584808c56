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
    property DictationService dictation: null

    // The user finished or skipped the last page.
    signal complete()

    color: Theme.windowBackground

    // Made once with the view; a test may hand in one over fakes.
    property OnboardingViewModel viewModel: OnboardingViewModel {
        objectName: "onboardingViewModel"
        accessibility: view.accessibility
    }

    ReturnKeyButton { button: primaryButton }

    function handlePrimaryAction() {
        if (view.viewModel.currentStep === 4)
            view.complete();
        else
            view.viewModel.nextStep();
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
                    color: index <= view.viewModel.currentStep ? Theme.accent : Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.3)
                }
            }
        }

        StackLayout {
            objectName: "onboardingPages"
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: view.viewModel.currentStep

            WelcomeStep {}
            AccountStep {
                onboarding: view.viewModel
                auth: view.auth
                isCurrent: view.viewModel.currentStep === 1
            }
            AccessibilityStep {
                onboarding: view.viewModel
                isCurrent: view.viewModel.currentStep === 2
            }
            MicrophonePracticeStep {
                onboarding: view.viewModel
                dictation: view.dictation
                isCurrent: view.viewModel.currentStep === 3
            }
            BrowserStep {
                onboarding: view.viewModel
            }
        }

        RowLayout {
            objectName: "onboardingFooter"
            Layout.fillWidth: true
            Layout.margins: 24
            Layout.preferredHeight: 32

            PlainButton {
                objectName: "backButton"
                visible: view.viewModel.currentStep >= 2
                text: qsTr("Back")
                onClicked: view.viewModel.previousStep()
            }
            Item {
                Layout.fillWidth: true
            }
            PlainButton {
                objectName: "skipPracticeButton"
                visible: view.viewModel.currentStep === 3 && view.viewModel.microphoneStatus === OnboardingViewModel.Granted
                text: qsTr("Skip practice")
                Layout.rightMargin: 12
                onClicked: view.viewModel.nextStep()
            }
            PlainButton {
                objectName: "skipButton"
                visible: view.viewModel.currentStep === 4
                text: qsTr("Skip")
                Layout.rightMargin: 12
                onClicked: view.complete()
            }
            ProminentButton {
                id: primaryButton
                objectName: "primaryButton"
                visible: view.viewModel.currentStep !== 1
                enabled: view.viewModel.canProceed
                text: view.viewModel.currentStep === 4 ? qsTr("Get Started") : qsTr("Continue")
                onClicked: view.handlePrimaryAction()
            }
        }
    }
}
