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
    // The page's title, which names the page for a screen reader.
    readonly property string title: header.title
    property bool showSecurityInfo: false
    // Whether the keyboard was on the button that asked the browser, which the answer hides.
    property bool askedByKeyboard: false
    // Whether the sheet was opened from the keyboard rather than by a click.
    property bool securityInfoByKeyboard: false

    SheetHost {
        objectName: "securityInfoSheetHost"
        isPresented: step.showSecurityInfo
        parentWindow: step.Window.window
        title: qsTr("How Browser Access Works")
        sheet: Component {
            BrowserSecurityInfoSheet {
                onboarding: step.onboarding
                openedByKeyboard: step.securityInfoByKeyboard
            }
        }
        // The keyboard user goes on from the button that opened the sheet, ringed: the window
        // gives the focus back, once it is active again, without the reason a ring shows for.
        onDismissed: {
            step.showSecurityInfo = false;
            if (!step.securityInfoByKeyboard)
                return;
            securityInfoButton.forceActiveFocus(Qt.TabFocusReason);
            step.ringOpenerOnReturn = true;
            step.ringOpenerIfBack();
        }
    }

    property bool ringOpenerOnReturn: false
    // Once, when the window has the focus again (a click elsewhere meanwhile ends the wait).
    function ringOpenerIfBack() {
        const focused = step.Window.activeFocusItem;
        if (!focused)
            return;
        step.ringOpenerOnReturn = false;
        if (focused === securityInfoButton)
            securityInfoButton.focusReason = Qt.TabFocusReason;
    }
    Connections {
        target: step.ringOpenerOnReturn ? step.Window.window : null
        function onActiveFocusItemChanged() { step.ringOpenerIfBack() }
    }

    Connections {
        target: step.onboarding
        function onManualSetupAlertRequested(appName) {
            manualSetupAlert.appName = appName;
            manualSetupAlert.open();
        }
    }

    // Asks the browser from `button`: the answer replaces the button with the connected label
    // or with the manual-setup block.
    function askBrowser(button) {
        step.askedByKeyboard = button.activeFocus;
        step.onboarding.requestBrowserPermission();
    }

    Dialog {
        id: manualSetupAlert
        objectName: "manualSetupAlert"
        property string appName
        anchors.centerIn: Overlay.overlay
        width: 420
        modal: true
        title: qsTr("Manual Setup Required")
        buttons: Dialog.Ok
        // The alert gives the keyboard back to the page, where the button it was on has gone:
        // it goes on from Try Again, which took that button's place, ringed.
        onClosed: {
            if (!step.askedByKeyboard || !tryAgainButton.visible)
                return;
            tryAgainButton.forceActiveFocus(Qt.TabFocusReason);
            tryAgainButton.focusReason = Qt.TabFocusReason;
        }
        contentItem: Label {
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
            id: header
            objectName: "browserHeader"
            symbol: "globe"
            symbolSize: 48
            title: qsTr("Connect ") + step.onboarding.defaultBrowserName
            subtitle: qsTr("Lets Super+E read full pages without selecting text.")
        }
        RowLayout {
            objectName: "browserConnected"
            visible: step.status === OnboardingViewModel.Granted
            Layout.alignment: Qt.AlignHCenter
            spacing: 6
            IconImage {
                sourceSize: Qt.size(16, 16)
                source: IconTable.source("checkmark.circle.fill")
                color: Theme.green
            }
            Label {
                objectName: "browserConnectedText"
                text: step.onboarding.defaultBrowserName + qsTr(" connected")
                color: Theme.green
            }
        }
        PermissionButton {
            id: connectButton
            objectName: "connectBrowserButton"
            visible: step.status === OnboardingViewModel.Unknown || step.status === OnboardingViewModel.NotRequested
            Layout.alignment: Qt.AlignHCenter
            status: step.status
            title: qsTr("Connect ") + step.onboarding.defaultBrowserName
            onClicked: step.askBrowser(connectButton)
        }
        ColumnLayout {
            objectName: "manualSetupBlock"
            visible: step.status === OnboardingViewModel.Denied
            Layout.alignment: Qt.AlignHCenter
            spacing: 8
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                spacing: 6
                IconImage {
                    sourceSize: Qt.size(16, 16)
                    source: IconTable.source("exclamationmark.triangle")
                    color: Theme.orange
                }
                Label {
                    text: qsTr("Manual setup needed")
                    color: Theme.orange
                }
            }
            Label {
                Layout.fillWidth: true
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: qsTr("Kelvora reads the address only while you open the overlay over the browser, by pressing Ctrl+L and Ctrl+C in it (your clipboard is put back). Make sure the browser shows its address bar.")
                font.pixelSize: Theme.caption.pixelSize
                color: Theme.secondaryLabel
            }
            PlainButton {
                id: tryAgainButton
                objectName: "tryAgainButton"
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Try Again")
                onClicked: {
                    step.onboarding.browserStatus = OnboardingViewModel.NotRequested;
                    step.askBrowser(tryAgainButton);
                }
            }
        }
        AbstractButton {
            id: securityInfoButton
            objectName: "securityInfoButton"
            Accessible.name: qsTr("What data do we access?")
            Layout.alignment: Qt.AlignHCenter
            Layout.topMargin: 4
            hoverEnabled: true
            // A press under the pointer is a click, as for the focus ring.
            onPressed: step.securityInfoByKeyboard = !hovered
            onClicked: step.showSecurityInfo = true
            contentItem: RowLayout {
                spacing: 4
                IconImage {
                    sourceSize: Qt.size(12, 12)
                    source: IconTable.source("lock.shield")
                    color: Theme.secondaryLabel
                }
                Label {
                    text: qsTr("What data do we access?")
                    font.pixelSize: Theme.caption.pixelSize
                    color: Theme.secondaryLabel
                }
            }
            HoverHandler { cursorShape: Qt.PointingHandCursor }
            FocusRing {}
        }
        Label {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Optional — you can skip this step")
            font.pixelSize: Theme.caption.pixelSize
            color: Theme.secondaryLabel
        }
    }
}
