import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// What reading the browser's address means, section by section, with a link to the privacy
// policy. The header and the footer stay in place while the sections scroll.
Rectangle {
    id: sheet
    objectName: "browserSecurityInfoSheet"

    property OnboardingViewModel onboarding: null

    signal dismiss()

    implicitWidth: 500
    implicitHeight: 550
    color: Theme.windowBackground

    ReturnKeyButton { button: mainButton }

    // A symbol beside a title and its explanation, which wraps to as many lines as it needs.
    component SecuritySection: RowLayout {
        property string icon
        property string title
        property string content
        Layout.fillWidth: true
        spacing: 14

        IconImage {
            Layout.alignment: Qt.AlignTop
            Layout.preferredWidth: 24
            sourceSize: Qt.size(18, 18)
            source: IconTable.source(parent.icon)
            color: Theme.accent
        }
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 6
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                text: parent.parent.title
                font.pixelSize: Theme.subheadline.pixelSize
                font.weight: Font.DemiBold
                color: Theme.label
            }
            Label {
                Layout.fillWidth: true
                textFormat: Text.PlainText
                wrapMode: Text.WordWrap
                text: parent.parent.content
                font.pixelSize: Theme.subheadline.pixelSize
                color: Theme.secondaryLabel
            }
        }
    }

    component Divider: Rectangle {
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.separator
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 24
            Label {
                text: qsTr("How Browser Access Works")
                font.pixelSize: Theme.title2.pixelSize
                font.weight: Font.DemiBold
                color: Theme.label
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "securityInfoCloseButton"
                Accessible.name: "Close"
                implicitWidth: 28
                implicitHeight: 28
                onClicked: sheet.dismiss()
                background: Rectangle {
                    radius: 14
                    color: Theme.controlBackground
                }
                contentItem: IconImage {
                    sourceSize: Qt.size(14, 14)
                    source: IconTable.source("xmark")
                    color: Theme.secondaryLabel
                }
                FocusRing {}
            }
        }
        Divider {}
        ScrollView {
            objectName: "securityInfoSections"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded
            clip: true

            ColumnLayout {
                width: parent.width
                spacing: 24

                Item { Layout.preferredHeight: 0 }
                SecuritySection {
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    icon: "globe"
                    title: "What does this permission do?"
                    content: "When you press Super+E over your browser, Kelvora reads the address of the current tab. This lets us fetch and read the full article without you having to select text."
                }
                SecuritySection {
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    icon: "doc.text"
                    title: "What data do we access?"
                    content: "Only the URL of your active tab — nothing else. We don't access your browsing history, bookmarks, passwords, or any other browser data."
                }
                SecuritySection {
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    icon: "lock.shield.fill"
                    title: "Is my data safe?"
                    content: "Yes. The URL is processed locally on your computer. Article content is fetched directly from the website. We don't store URLs or track your browsing."
                }
                SecuritySection {
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    icon: "terminal"
                    title: "Technical details"
                    content: "Only when you open the overlay (Super+E) over your browser, Kelvora presses Ctrl+L and Ctrl+C in it to copy the address, then puts your clipboard back as it was. It stores nothing."
                }
                SecuritySection {
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    icon: "gearshape"
                    title: "How do I revoke access?"
                    content: "No setting grants this access, so there is nothing to turn off: the address is read only at the moment you open the overlay over your browser. Don't press Super+E there and it is never read."
                }
                Divider {
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                }
                ColumnLayout {
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    Layout.bottomMargin: 24
                    spacing: 12
                    Label {
                        text: qsTr("Want to learn more?")
                        font.pixelSize: Theme.subheadline.pixelSize
                        font.weight: Font.Medium
                        color: Theme.label
                    }
                    AbstractButton {
                        objectName: "privacyPolicyButton"
                        Accessible.name: qsTr("Read our Privacy Policy")
                        onClicked: Qt.openUrlExternally(sheet.onboarding.privacyPolicyUrl())
                        contentItem: RowLayout {
                            spacing: 6
                            IconImage {
                                sourceSize: Qt.size(14, 14)
                                source: IconTable.source("arrow.up.right.square")
                                color: Theme.accent
                            }
                            Label {
                                text: qsTr("Read our Privacy Policy")
                                font.pixelSize: Theme.subheadline.pixelSize
                                color: Theme.accent
                            }
                        }
                        HoverHandler { cursorShape: Qt.PointingHandCursor }
                        FocusRing {}
                    }
                }
            }
        }
        Divider {}
        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 24
            Item { Layout.fillWidth: true }
            ProminentButton {
                id: mainButton
                objectName: "securityInfoDoneButton"
                text: qsTr("Got it")
                onClicked: sheet.dismiss()
            }
        }
    }
}
