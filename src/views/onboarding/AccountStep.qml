import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The account page. The onboarding shows only to a signed-in user, so the page passes on as soon
// as it becomes current with the user signed in, or when the sign-in completes while it shows.
Item {
    id: step
    objectName: "accountStep"

    required property OnboardingViewModel onboarding
    property AuthService auth: null
    property bool isCurrent: false
    // The page's title, which names the page for a screen reader.
    readonly property string title: header.title

    AccountStepModel {
        id: account
        objectName: "accountModel"
        auth: step.auth
        isCurrent: step.isCurrent
        onSignedIn: step.onboarding.nextStep()
    }

    ColumnLayout {
        anchors.centerIn: parent
        width: parent.width - 64
        spacing: 24

        StepHeader {
            id: header
            symbol: "person.circle.fill"
            symbolSize: 48
            title: qsTr("Create your account")
            subtitle: qsTr("We'll send you a magic link.\nNo password needed.")
        }

        ColumnLayout {
            objectName: "accountForm"
            visible: !account.showMagicLinkSent
            Layout.alignment: Qt.AlignHCenter
            spacing: 16

            TextField {
                objectName: "accountEmailField"
                Accessible.name: qsTr("Email")
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 280
                placeholderText: "you@example.com"
                text: account.email
                onTextEdited: account.email = text
                onAccepted: account.sendMagicLink()
            }
            ProminentButton {
                objectName: "sendMagicLinkButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.minimumWidth: 200
                enabled: account.email.length > 0 && !account.isLoading
                busy: account.isLoading
                text: account.isLoading ? qsTr("Sending...") : qsTr("Continue")
                onClicked: account.sendMagicLink()
            }
            Announcement {
                objectName: "accountError"
                visible: account.hasError
                Layout.alignment: Qt.AlignHCenter
                Layout.maximumWidth: 320
                wrapMode: Text.WordWrap
                horizontalAlignment: Text.AlignHCenter
                text: account.errorMessage
                font.pixelSize: Theme.caption.pixelSize
                color: Theme.red
            }
        }

        ColumnLayout {
            objectName: "magicLinkSent"
            visible: account.showMagicLinkSent
            Layout.alignment: Qt.AlignHCenter
            spacing: 16

            IconImage {
                Layout.alignment: Qt.AlignHCenter
                sourceSize: Qt.size(40, 40)
                source: IconTable.source("envelope.badge.fill")
                color: Theme.green
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: qsTr("Check your email")
                font.pixelSize: Theme.headline.pixelSize
                font.weight: Font.DemiBold
                color: Theme.label
            }
            Label {
                Layout.alignment: Qt.AlignHCenter
                horizontalAlignment: Text.AlignHCenter
                textFormat: Text.PlainText
                text: qsTr("We sent a sign-in link to\n") + account.email
                color: Theme.secondaryLabel
            }
            PlainButton {
                objectName: "resendLinkButton"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                text: qsTr("Resend link")
                tint: Theme.accent
                onClicked: account.sendMagicLink()
            }
        }
    }
}
