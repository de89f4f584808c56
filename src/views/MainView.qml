import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// The main window's content: the splash while the stored session is looked up, the sign-in
// screen, the onboarding or the signed-in layout, as the model routes. Each screen is built
// afresh when it comes back, so a new sign-in screen starts empty. The paste command, the error
// alert and the settings sheet belong to whichever screen shows.
Item {
    id: view
    objectName: "mainView"

    required property AuthService auth
    required property AppSettings settings
    required property DictationStore dictationStore
    property ContentStore contentStore: null
    property APIService api: null
    property AudioPlayerService audioPlayer: null
    property InstantTTSService readAloud: null
    property AccessibilityService accessibility: null
    property DictationService dictation: null
    property UpdateService updateService: null

    MainViewModel {
        id: model
        objectName: "mainViewModel"
        auth: view.auth
        settings: view.settings
        store: view.contentStore
        api: view.api
        audioPlayer: view.audioPlayer
        instantTTS: view.readAloud
        accessibility: view.accessibility
    }

    Loader {
        id: rootContent
        objectName: "rootContent"
        anchors.fill: parent

        // The onboarding and the signed-in layout come from their files when first shown, so
        // that the sign-in screen compiles none of their types.
        readonly property int screen: model.screen
        onScreenChanged: show()
        Component.onCompleted: show()

        function show() {
            switch (screen) {
            case MainViewModel.Splash:
                showComponent(splashView);
                break;
            case MainViewModel.SignIn:
                showComponent(loginView);
                break;
            case MainViewModel.Onboarding:
                sourceComponent = undefined;
                setSource("OnboardingView.qml", {
                    auth: view.auth,
                    accessibility: view.accessibility,
                    dictation: view.dictation
                });
                break;
            default:
                sourceComponent = undefined;
                setSource("SignedInLayout.qml", {
                    auth: view.auth,
                    settings: view.settings,
                    dictationStore: view.dictationStore,
                    contentStore: view.contentStore,
                    readAloud: view.readAloud,
                    api: view.api,
                    root: model
                });
            }
        }
        function showComponent(component) {
            source = "";
            sourceComponent = component;
        }
    }
    Connections {
        target: rootContent.item
        ignoreUnknownSignals: true
        function onComplete() { model.completeOnboarding() }
    }

    // A focused text field takes Ctrl+V before the window does.
    Shortcut {
        objectName: "pasteShortcut"
        sequences: [StandardKey.Paste]
        onActivated: model.handlePaste()
    }

    Dialog {
        id: errorAlert
        objectName: "errorAlert"
        title: "Error"
        modal: true
        anchors.centerIn: parent
        buttons: Dialog.Ok
        width: 400
        closePolicy: Popup.CloseOnEscape
        onClosed: model.clearError()

        Label {
            objectName: "errorAlertMessage"
            width: errorAlert.availableWidth
            text: model.errorMessage
            wrapMode: Text.Wrap
            maximumLineCount: 12
            elide: Text.ElideRight
        }
    }
    Connections {
        target: model
        function onErrorMessageChanged() {
            if (model.showingError)
                errorAlert.open();
            else
                errorAlert.close();
        }
    }

    SheetHost {
        objectName: "settingsSheet"
        isPresented: model.showingSettings
        parentWindow: view.Window.window
        title: "Settings"
        sheet: Component {
            SettingsView {
                auth: view.auth
                settings: view.settings
                updateService: view.updateService
            }
        }
        onDismissed: model.showingSettings = false
    }

    Component {
        id: splashView

        Rectangle {
            objectName: "splashView"
            color: Theme.adaptiveSurfaceColor

            ColumnLayout {
                anchors.centerIn: parent
                spacing: 16

                // The application's icon; the program has none yet, so the frame stays empty.
                Item {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.preferredWidth: 64
                    Layout.preferredHeight: 64
                }
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    scale: 0.8
                    running: true
                }
            }
        }
    }

    Component {
        id: loginView

        LoginView {
            auth: view.auth
        }
    }
}
