import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// The onboarding for a user who has not finished it: for now one step that finishes it.
Rectangle {
    id: view
    objectName: "onboardingView"

    // The user finished the last step.
    signal complete()

    color: Theme.adaptiveSurfaceColor

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 16

        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Welcome to Kelvora")
            font.pixelSize: Theme.title.pixelSize
            font.bold: true
            color: Theme.label
        }
        Button {
            objectName: "getStartedButton"
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Get Started")
            highlighted: true
            onClicked: view.complete()
        }
    }
}
