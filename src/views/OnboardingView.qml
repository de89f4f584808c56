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

    function handlePrimaryAction() {
        if (view.viewModel.currentStep === 4)
            view.complete();
        else
            view.viewModel.nextStep();
    }

    // One page: its step, then its buttons, a group that a screen reader names by the page's
    // title. The buttons are the page's own, so that moving on moves the keyboard to another
    // button: a screen reader then says the page it arrived on and the button, where a button
    // renamed in place would be announced by no one.
    component OnboardingPage: FocusScope {
        id: page
        required property int step
        default property alias content: body.data
        readonly property bool isCurrent: view.viewModel.currentStep === page.step
        // The page is shown to stay: not one that moves on by itself in a moment, which a screen
        // reader would otherwise say on the way to the page the user ends up on.
        readonly property bool isSettled: isCurrent && !view.viewModel.isAdvancing
        readonly property Item stepItem: body.children.length > 0 ? body.children[0] : null

        Accessible.role: Accessible.Pane
        Accessible.name: page.stepItem ? page.stepItem.title : ""

        // The page that comes up takes the keyboard on its main button, or where that is off on
        // the next one along, once it has settled (the page's own arrival work decides that on
        // the same turn).
        function takeKeyboard() {
            if (!page.isSettled)
                return;
            const target = [primaryButton, skipPracticeButton, skipButton, backButton]
                .find(button => button.visible && button.enabled);
            if (target)
                target.forceActiveFocus(Qt.OtherFocusReason);
        }
        onIsSettledChanged: if (isSettled) Qt.callLater(page.takeKeyboard)
        Component.onCompleted: if (isSettled) Qt.callLater(page.takeKeyboard)
        // The keyboard came without the ring, which a click must not leave behind: a Tab that
        // finds no other control on the page shows the ring where the keyboard is.
        Keys.onPressed: event => {
            const focused = page.Window.activeFocusItem;
            const tab = event.key === Qt.Key_Tab || event.key === Qt.Key_Backtab;
            if (tab && focused && focused.focusReason !== undefined
                    && focused.nextItemInFocusChain(event.key === Qt.Key_Tab) === focused) {
                focused.focusReason = Qt.TabFocusReason;
                event.accepted = true;
            }
        }

        ReturnKeyButton { button: primaryButton }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            StackLayout {
                id: body
                Layout.fillWidth: true
                Layout.fillHeight: true
            }

            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 24
                Layout.preferredHeight: 32

                // Only the shown page's buttons carry the names that tests look for.
                PlainButton {
                    id: backButton
                    objectName: page.isCurrent ? "backButton" : ""
                    visible: page.step >= 2
                    text: qsTr("Back")
                    onClicked: view.viewModel.previousStep()
                }
                Item {
                    Layout.fillWidth: true
                }
                PlainButton {
                    id: skipPracticeButton
                    objectName: page.isCurrent ? "skipPracticeButton" : ""
                    visible: page.step === 3 && view.viewModel.microphoneStatus === OnboardingViewModel.Granted
                    text: qsTr("Skip practice")
                    Layout.rightMargin: 12
                    onClicked: view.viewModel.nextStep()
                }
                PlainButton {
                    id: skipButton
                    objectName: page.isCurrent ? "skipButton" : ""
                    visible: page.step === 4
                    text: qsTr("Skip")
                    Layout.rightMargin: 12
                    onClicked: view.complete()
                }
                ProminentButton {
                    id: primaryButton
                    objectName: page.isCurrent ? "primaryButton" : ""
                    visible: page.step !== 1
                    enabled: view.viewModel.canProceed
                    text: page.step === 4 ? qsTr("Get Started") : qsTr("Continue")
                    onClicked: view.handlePrimaryAction()
                }
            }
        }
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

            OnboardingPage {
                step: 0
                WelcomeStep {}
            }
            OnboardingPage {
                step: 1
                AccountStep {
                    onboarding: view.viewModel
                    auth: view.auth
                    isCurrent: view.viewModel.currentStep === 1
                }
            }
            OnboardingPage {
                step: 2
                AccessibilityStep {
                    onboarding: view.viewModel
                    isCurrent: view.viewModel.currentStep === 2
                }
            }
            OnboardingPage {
                step: 3
                MicrophonePracticeStep {
                    onboarding: view.viewModel
                    dictation: view.dictation
                    isCurrent: view.viewModel.currentStep === 3
                }
            }
            OnboardingPage {
                step: 4
                BrowserStep {
                    onboarding: view.viewModel
                }
            }
        }
    }
}
