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
    // Opened from the keyboard: the sections take the focus with its ring, ready for the
    // arrows, and Tab goes on from there.
    property bool openedByKeyboard: false

    signal dismiss()

    // A window hands the focus to its items only once it is active, and then without the reason
    // a ring shows for: the sections take it, ringed, once it has arrived (the frame would put it
    // on Close).
    property bool keyboardFocusPlaced: false
    Connections {
        target: sheet.openedByKeyboard && !sheet.keyboardFocusPlaced ? sheet.Window.window : null
        function onActiveFocusItemChanged() {
            if (!sheet.Window.activeFocusItem)
                return;
            sheet.keyboardFocusPlaced = true;
            sections.forceActiveFocus(Qt.TabFocusReason);
            sections.focusReason = Qt.TabFocusReason;
        }
    }

    // What each section explains, in order.
    readonly property var securitySections: [
        {icon: "globe", title: "What does this permission do?",
         content: "When you press Super+E over your browser, Kelvora reads the address of the current tab. This lets us fetch and read the full article without you having to select text."},
        {icon: "doc.text", title: "What data do we access?",
         content: "Only the URL of your active tab — nothing else. We don't access your browsing history, bookmarks, passwords, or any other browser data."},
        {icon: "lock.shield.fill", title: "Is my data safe?",
         content: "Yes. The URL is processed locally on your computer. Article content is fetched directly from the website. We don't store URLs or track your browsing."},
        {icon: "terminal", title: "Technical details",
         content: "Only when you open the overlay (Super+E) over your browser, Kelvora presses Ctrl+L and Ctrl+C in it to copy the address, then puts your clipboard back as it was. It stores nothing."},
        {icon: "gearshape", title: "How do I revoke access?",
         content: "No setting grants this access, so there is nothing to turn off: the address is read only at the moment you open the overlay over your browser. Don't press Super+E there and it is never read."},
    ]

    // A sheet over the onboarding, named by its title; a screen reader reads its sections, as a
    // sighted user reads them, as the keyboard moves in, before the control that has it.
    Accessible.role: Accessible.Dialog
    Accessible.name: qsTr("How Browser Access Works")
    Accessible.description: securitySections.map(section => section.title + " " + section.content).join(" ")

    implicitWidth: 500
    implicitHeight: 550
    color: Theme.windowBackground

    ReturnKeyButton { button: mainButton }

    // A symbol beside a title and its explanation, which wraps to as many lines as it needs.
    component SecuritySection: RowLayout {
        objectName: "securitySection"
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
            Heading {
                text: qsTr("How Browser Access Works")
                font.pixelSize: Theme.title2.pixelSize
                font.weight: Font.DemiBold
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
            id: sections
            objectName: "securityInfoSections"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            ScrollBar.vertical.policy: ScrollBar.AsNeeded
            clip: true
            // The sections are taller than the room between header and footer: a keyboard user
            // stops here to read them, arrows and page keys moving the text.
            focusPolicy: Qt.TabFocus
            activeFocusOnTab: true
            Accessible.role: Accessible.Pane
            Accessible.name: qsTr("How Browser Access Works")

            // Space reads on a page, as in a browser.
            Keys.onPressed: event => {
                event.accepted = scrollForKey(event.key === Qt.Key_Space ? Qt.Key_PageDown : event.key);
            }
            // Inside the edge, behind the text: the area clips what it holds, and the dividers
            // run along it.
            background: FocusRing {
                outset: -2
            }

            ColumnLayout {
                width: parent.width
                spacing: 24

                Item { Layout.preferredHeight: 0 }
                Repeater {
                    model: sheet.securitySections
                    delegate: SecuritySection {
                        required property var modelData
                        Layout.leftMargin: 24
                        Layout.rightMargin: 24
                        icon: modelData.icon
                        title: modelData.title
                        content: modelData.content
                    }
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
                        // The sections are a focus scope, which would hand the focus straight
                        // back here when Tab next comes to them, skipping the stop that
                        // scrolls the text: Tab onward leaves nothing behind in the scope.
                        onActiveFocusChanged: if (!activeFocus && Window.active) focus = false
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
                                color: Theme.accentText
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
