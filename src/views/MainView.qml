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

    required property QtObject auth
    required property QtObject settings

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

    // Stands where the window's pages will be.
    Component {
        id: signedInPage

        Item {
            objectName: "signedInPage"

            SignOutAction {
                id: signOut
                auth: view.auth
            }

            ColumnLayout {
                anchors.centerIn: parent
                spacing: 16

                Text {
                    objectName: "programName"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Kelvora"
                    font: Theme.title
                    color: Theme.label
                }
                Button {
                    objectName: "signOutButton"
                    Layout.alignment: Qt.AlignHCenter
                    text: qsTr("Sign Out")
                    onClicked: signOut.trigger()
                }
            }
        }
    }
}
