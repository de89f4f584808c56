import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The optional last page: whether Super+E can read the address the default browser shows.
Item {
    id: step
    objectName: "browserStep"

    required property OnboardingViewModel onboarding
    readonly property int status: onboarding.browserStatus

    Connections {
        target: step.onboarding
        function onManualSetupAlertRequested(appName) {
            manualSetupAlert.appName = appName;
            manualSetupAlert.open();
        }
    }

    Dialog {
        id: manualSetupAlert
        objectName: "manualSetupAlert"
        property string appName
        anchors.centerIn: parent
        width: Math.min(parent.width - 40, 420)
        modal: true
        title: qsTr("Manual Setup Required")
        standardButtons: Dialog.Ok
        Label {
            width: parent.width
            wrapMode: Text.WordWrap
            text: step.onboarding.manualSetupText(manualSetupAlert.appName)
            color: Theme.label
        }
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 20

        StepHeader {
            objectName: "browserHeader"
            symbol: "globe"
            symbolSize: 48
            title: qsTr("Connect ") + step.onboarding.defaultBrowserName
            subtitle: qsTr("Lets Super+E read full pages without selecting text.")
        }
        Label {
            objectName: "browserConnected"
            visible: step.status === OnboardingViewModel.Granted
            Layout.alignment: Qt.AlignHCenter
            text: step.onboarding.defaultBrowserName + qsTr(" connected")
            color: Theme.green
        }
        Button {
            objectName: "connectBrowserButton"
            visible: step.status === OnboardingViewModel.Unknown || step.status === OnboardingViewModel.NotRequested
            Layout.alignment: Qt.AlignHCenter
            highlighted: true
            icon.source: IconTable.source("lock.open.fill")
            text: qsTr("Connect ") + step.onboarding.defaultBrowserName
            onClicked: step.onboarding.requestBrowserPermission()
        }
        ColumnLayout {
            objectName: "manualSetupBlock"
            visible: step.status === OnboardingViewModel.Denied
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Manual setup needed")
                color: Theme.orange
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Kelvora reads the address only while you open the overlay over the browser, by pressing Ctrl+L and Ctrl+C in it (your clipboard is put back). Make sure the browser shows its address bar.")
                font.pixelSize: Theme.caption.pixelSize
                color: Theme.secondaryLabel
            }
            Button {
                objectName: "tryAgainButton"
                Layout.alignment: Qt.AlignHCenter
                flat: true
                text: qsTr("Try Again")
                onClicked: {
                    step.onboarding.browserStatus = OnboardingViewModel.NotRequested;
                    step.onboarding.requestBrowserPermission();
                }
            }
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Optional — you can skip this step")
            font.pixelSize: Theme.caption.pixelSize
            color: Theme.secondaryLabel
        }
    }
}
