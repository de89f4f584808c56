import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The sign-in screen: the e-mail step, then the code step, on one card over the warm surface.
Item {
    id: view
    objectName: "loginView"

    required property AuthService auth

    LoginViewModel {
        id: model
        objectName: "loginViewModel"
        auth: view.auth
    }

    // Return and Enter press the step's button, from its field or with the button focused.
    ReturnKeyButton { button: model.showOTPInput ? verifyButton : continueButton }

    // The full-width button of each step: a spinner while a request runs, then its title.
    component StepButton: AbstractButton {
        id: button
        property bool highlighted: false
        property bool busy: false

        Layout.fillWidth: true
        topPadding: 10
        bottomPadding: 10
        contentItem: RowLayout {
            Item {
                Layout.fillWidth: true
            }
            BusyIndicator {
                Layout.preferredWidth: 16
                Layout.preferredHeight: 16
                padding: 0
                running: button.busy
                visible: button.busy
            }
            Text {
                text: button.text
                font.pixelSize: Theme.body.pixelSize
                font.weight: Font.Medium
                color: button.highlighted ? "white" : Theme.label
            }
            Item {
                Layout.fillWidth: true
            }
        }
        // Disabled, the whole button fades, so that it never reads as the next step.
        opacity: enabled ? 1 : Theme.disabledOpacity
        background: Rectangle {
            radius: 8
            color: button.highlighted ? Theme.prominentFill : Theme.controlFill
            border.width: button.highlighted ? 0 : 1
            border.color: Theme.controlBorder
        }
        FocusRing {}
    }

    // A single-line field on the text background with a faint rounded border.
    component FramedField: TextField {
        id: field
        Layout.fillWidth: true
        selectByMouse: true
        background: Rectangle {
            radius: 8
            color: Theme.textBackground
            border.color: field.activeFocus ? Theme.accent : Theme.controlBorder
            border.width: 1
        }
    }

    // A text that acts when clicked.
    component LinkButton: AbstractButton {
        id: link
        contentItem: Text {
            text: link.text
            font: Theme.caption
            color: Theme.accent
        }
        background: null
        HoverHandler {
            cursorShape: Qt.PointingHandCursor
        }
        FocusRing {}
    }

    Rectangle {
        objectName: "loginBackground"
        anchors.fill: parent
        color: Theme.adaptiveSurfaceColor
    }

    ColumnLayout {
        anchors.centerIn: parent
        spacing: 32

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12

            // The application's icon; the program has none yet, so the frame stays empty.
            Item {
                objectName: "appIcon"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 48
                Layout.preferredHeight: 48
            }
            Heading {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Welcome back")
                font: Theme.title
            }
            Text {
                Layout.alignment: Qt.AlignHCenter
                visible: !model.showOTPInput
                text: qsTr("Sign in to continue to Kelvora")
                font: Theme.body
                color: Theme.secondaryLabel
            }
        }

        Item {
            objectName: "loginCard"
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: 360
            Layout.preferredHeight: card.implicitHeight + 64

            Rectangle {
                anchors.fill: parent
                anchors.topMargin: 4
                anchors.bottomMargin: -4
                radius: 12
                color: Qt.rgba(0, 0, 0, 0.05)
            }
            Rectangle {
                anchors.fill: parent
                radius: 12
                color: Theme.textBackground
            }

            ColumnLayout {
                id: card
                anchors.fill: parent
                anchors.margins: 32
                spacing: 24

                ColumnLayout {
                    objectName: "emailStep"
                    visible: !model.showOTPInput
                    onVisibleChanged: if (visible) emailField.forceActiveFocus()
                    Component.onCompleted: if (visible) emailField.forceActiveFocus()
                    spacing: 16

                    ColumnLayout {
                        spacing: 8
                        Text {
                            text: qsTr("Email")
                            font.pixelSize: Theme.caption.pixelSize
                            font.weight: Font.Medium
                            color: Theme.secondaryLabel
                        }
                        FramedField {
                            id: emailField
                            objectName: "emailField"
                            Accessible.name: qsTr("Email")
                            padding: 10
                            font: Theme.body
                            placeholderText: "you@example.com"
                            inputMethodHints: Qt.ImhEmailCharactersOnly | Qt.ImhNoAutoUppercase
                            text: model.email
                            enabled: !model.isLoading
                            onTextEdited: model.email = text
                        }
                    }
                    StepButton {
                        id: continueButton
                        objectName: "continueButton"
                        text: qsTr("Continue")
                        highlighted: model.emailEntered
                        busy: model.isLoading
                        enabled: model.canSendCode
                        onClicked: model.sendCode()
                    }
                }

                ColumnLayout {
                    objectName: "codeStep"
                    visible: model.showOTPInput
                    onVisibleChanged: if (visible) codeField.forceActiveFocus()
                    spacing: 16

                    ColumnLayout {
                        spacing: 8
                        Text {
                            Layout.alignment: Qt.AlignHCenter
                            text: qsTr("Enter code sent to")
                            font: Theme.caption
                            color: Theme.secondaryLabel
                        }
                        Text {
                            Layout.alignment: Qt.AlignHCenter
                            Layout.maximumWidth: 296
                            elide: Text.ElideMiddle
                            text: model.email
                            font.pixelSize: Theme.body.pixelSize
                            font.weight: Font.Medium
                            color: Theme.label
                        }
                        FramedField {
                            id: codeField
                            objectName: "codeField"
                            Accessible.name: qsTr("Verification code")
                            // What the step says above the field, so that the user hears where
                            // the code went.
                            Accessible.description: qsTr("Enter code sent to") + " " + model.email
                            padding: 12
                            font: Theme.monospaced(24)
                            horizontalAlignment: TextInput.AlignHCenter
                            text: model.otpCode
                            enabled: !model.isLoading
                            onTextEdited: model.otpCode = text
                            // The field is off while a code is verified or a new one sent; the
                            // next code is typed here, so the focus comes back with it.
                            onEnabledChanged: if (enabled && visible) forceActiveFocus()

                            // Drawn here rather than as the field's placeholder, which Qt's
                            // styles hide from a focused, centred field: the code step opens
                            // focused, and the user would never see what to type.
                            Text {
                                objectName: "codePlaceholder"
                                x: codeField.leftPadding
                                y: codeField.topPadding
                                width: codeField.width - codeField.leftPadding - codeField.rightPadding
                                height: codeField.height - codeField.topPadding - codeField.bottomPadding
                                visible: codeField.length === 0 && codeField.preeditText === ""
                                text: "000000"
                                font: codeField.font
                                color: codeField.placeholderTextColor
                                horizontalAlignment: Text.AlignHCenter
                                verticalAlignment: Text.AlignVCenter
                            }
                        }
                    }
                    StepButton {
                        id: verifyButton
                        objectName: "verifyButton"
                        text: qsTr("Verify")
                        highlighted: model.codeComplete
                        busy: model.isLoading
                        enabled: model.canVerifyCode
                        onClicked: model.verifyCode()
                    }

                    ColumnLayout {
                        id: slowEmailHint
                        objectName: "slowEmailHint"
                        Layout.alignment: Qt.AlignHCenter
                        spacing: 8
                        // Fades in; "Send a new code" makes it vanish at once.
                        visible: model.showSlowEmailHint
                        onVisibleChanged: if (visible) fadeIn.restart()

                        NumberAnimation {
                            id: fadeIn
                            target: slowEmailHint
                            property: "opacity"
                            from: 0
                            to: 1
                            duration: 250
                        }
                        // It comes by itself while the user waits for the mail: a screen
                        // reader says it and the button with it as it shows, once each time.
                        Announcement {
                            objectName: "slowEmailText"
                            Layout.alignment: Qt.AlignHCenter
                            wrapMode: Text.NoWrap
                            text: qsTr("Emails can take a few minutes to arrive.")
                            Accessible.description: sendNewCodeButton.text
                            font: Theme.caption
                            color: Theme.secondaryLabel
                        }
                        LinkButton {
                            id: sendNewCodeButton
                            objectName: "sendNewCodeButton"
                            Layout.alignment: Qt.AlignHCenter
                            text: qsTr("Send a new code")
                            onClicked: model.resendCode()
                        }
                    }
                }

                Rectangle {
                    objectName: "errorRow"
                    visible: model.hasError
                    Layout.fillWidth: true
                    Layout.preferredHeight: errorRow.implicitHeight + 16
                    radius: 8
                    color: Qt.rgba(Theme.red.r, Theme.red.g, Theme.red.b, 0.1)

                    RowLayout {
                        id: errorRow
                        anchors.fill: parent
                        anchors.margins: 8
                        spacing: 8
                        IconImage {
                            Layout.alignment: Qt.AlignVCenter
                            source: IconTable.source("exclamationmark.triangle.fill")
                            sourceSize: Qt.size(14, 14)
                            color: Theme.red
                        }
                        Announcement {
                            objectName: "errorMessage"
                            Layout.fillWidth: true
                            text: model.errorMessage
                            font: Theme.caption
                            color: Theme.red
                        }
                    }
                }
            }
        }

        LinkButton {
            objectName: "useDifferentEmailButton"
            Layout.alignment: Qt.AlignHCenter
            visible: model.showOTPInput
            text: qsTr("Use a different email")
            onClicked: model.returnToEmailStep()
        }
    }
}
