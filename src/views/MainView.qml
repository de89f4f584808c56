import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// The main window's content: a splash while the stored session is looked up, the sign-in
// screen while nobody is signed in, and the signed-in page otherwise. Each screen is built
// afresh when it comes back, so a new sign-in screen starts empty.
Item {
    id: view
    objectName: "mainView"

    required property AuthService auth
    required property AppSettings settings
    required property DictationStore dictationStore
    // Read-aloud, so that it can be stopped from the window where the desktop shows no tray.
    property InstantTTSService readAloud: null

    Loader {
        objectName: "rootContent"
        anchors.fill: parent
        sourceComponent: !view.auth.isReady ? splashView : view.auth.isLoggedIn ? signedInPage : loginView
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

    // Stands where the window's pages will be: the Dictation page, with the way out.
    Component {
        id: signedInPage

        ColumnLayout {
            objectName: "signedInPage"
            spacing: 0

            SignOutAction {
                id: signOut
                auth: view.auth
            }

            DictationView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                store: view.dictationStore
                settings: view.settings
            }
            RowLayout {
                Layout.fillWidth: true
                Layout.margins: 12
                Button {
                    objectName: "stopReadingButton"
                    visible: view.readAloud !== null && (view.readAloud.isSpeaking || view.readAloud.isLoading)
                    text: qsTr("Stop Reading")
                    onClicked: view.readAloud.stop()
                }
                Item {
                    Layout.fillWidth: true
                }
                Button {
                    objectName: "signOutButton"
                    text: qsTr("Sign Out")
                    onClicked: signOut.trigger()
                }
            }
        }
    }
}
