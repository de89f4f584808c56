import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The card that explains what Kelvora reads of an application and why. Its two buttons go to
// the controller, which knows which card is on screen.
Item {
    id: root
    objectName: "permissionExplainerView"

    required property PermissionExplainerController explainer
    required property FloatingPanelWindow panel
    required property string appName
    // Image addresses; empty when there is no icon.
    required property string appIcon
    required property string ownIcon
    required property string placeholderSymbol

    // As tall as what the card holds: the panel takes this height.
    implicitHeight: column.implicitHeight + column.anchors.margins * 2

    // The card holds the keyboard while it is up: Escape is Not Now.
    Keys.onEscapePressed: root.explainer.onCancel(root.panel)

    // The keyboard starts on Continue, ringed, so that the user sees where Return goes. The
    // window hands the focus to its items only once it has the keyboard, and then without the
    // reason a ring shows for: Continue takes it again, with that reason, once it has come.
    property bool keyboardFocusPlaced: false
    Connections {
        target: root.keyboardFocusPlaced ? null : root.Window.window
        function onActiveFocusItemChanged() {
            if (!root.Window.activeFocusItem)
                return;
            root.keyboardFocusPlaced = true;
            proceed.forceActiveFocus(Qt.TabFocusReason);
            proceed.focusReason = Qt.TabFocusReason;
        }
    }

    // A button of the card: Tab reaches it, and Space, Return or Enter press it.
    component CardButton: Button {
        flat: true
        leftPadding: 20
        rightPadding: 20
        topPadding: 10
        bottomPadding: 10
    }

    component AppIcon: Item {
        id: appIconItem
        property string source
        property string symbol
        implicitWidth: 64
        implicitHeight: 64
        visible: appIconItem.source !== "" || appIconItem.symbol !== ""

        Image {
            id: image
            anchors.fill: parent
            source: appIconItem.source
            sourceSize: Qt.size(128, 128)
            fillMode: Image.PreserveAspectFit
            smooth: true
            visible: status === Image.Ready
        }
        Rectangle {
            anchors.fill: parent
            radius: 14
            visible: image.status !== Image.Ready
            color: Qt.rgba(0.5, 0.5, 0.5, 0.3)
            IconImage {
                anchors.centerIn: parent
                source: IconTable.source(appIconItem.symbol)
                sourceSize: Qt.size(28, 28)
                color: Theme.secondaryLabel
            }
        }
    }

    component BenefitRow: RowLayout {
        property string icon
        property string text
        spacing: 12
        IconImage {
            Layout.preferredWidth: 20
            Layout.alignment: Qt.AlignVCenter
            source: IconTable.source(parent.icon)
            sourceSize: Qt.size(16, 16)
            color: Theme.accent
        }
        PanelText {
            Layout.fillWidth: true
            text: parent.text
            Accessible.role: Accessible.Paragraph
            Accessible.name: text
            size: Theme.body.pixelSize
            color: Theme.label
            elide: Text.ElideRight
        }
    }

    Rectangle {
        id: card
        objectName: "explainerCard"
        anchors.fill: parent
        // Opaque, so that no text of the window below reads through it; outlined faintly and
        // shadowed where a compositor blends the panel; where none does, the window's shape
        // rounds it and the opaque edge colour outlines it.
        radius: 16
        antialiasing: true
        color: Theme.windowBackground
        border.width: 1
        border.color: Theme.isCompositing ? Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.1)
                                          : Theme.materialEdge
        PanelShadow {
            cornerRadius: card.radius
            blur: 20
            offsetY: 10
            strength: 0.2
        }

        ColumnLayout {
            id: column
            anchors.fill: parent
            anchors.margins: 24
            spacing: 20

            // From Kelvora to the application.
            Row {
                objectName: "iconRow"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                spacing: 0

                AppIcon {
                    objectName: "ownIcon"
                    source: root.ownIcon
                }
                IconImage {
                    objectName: "connectionArrow"
                    anchors.verticalCenter: parent.verticalCenter
                    source: IconTable.source("arrow.right")
                    sourceSize: Qt.size(20, 20)
                    color: Theme.secondaryLabel
                    width: 36
                    fillMode: Image.Pad
                }
                AppIcon {
                    objectName: "targetIcon"
                    source: root.appIcon
                    symbol: root.placeholderSymbol
                }
            }

            PanelText {
                objectName: "explainerTitle"
                // What a screen reader finds of the card besides its buttons: the title, the
                // three rows and the privacy note, as on screen.
                Accessible.role: Accessible.Heading
                Accessible.name: text
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignHCenter
                text: "Connect to " + root.appName
                size: Theme.title2.pixelSize
                weight: Font.DemiBold
                color: Theme.label
                elide: Text.ElideRight
                maximumLineCount: 1
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 24
                Layout.rightMargin: 24
                spacing: 12
                BenefitRow { Layout.fillWidth: true; icon: "play.fill"; text: "Listen to articles instantly" }
                BenefitRow { Layout.fillWidth: true; icon: "doc.text"; text: "Open clean reading view" }
                BenefitRow { Layout.fillWidth: true; icon: "bookmark"; text: "Save pages to your library" }
            }

            Rectangle {
                objectName: "privacyNote"
                Layout.fillWidth: true
                implicitHeight: privacyRow.implicitHeight + 20
                radius: 8
                color: Qt.rgba(Theme.green.r, Theme.green.g, Theme.green.b, 0.1)
                RowLayout {
                    id: privacyRow
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 16
                    spacing: 8
                    IconImage {
                        Layout.alignment: Qt.AlignVCenter
                        source: IconTable.source("lock.shield")
                        sourceSize: Qt.size(16, 16)
                        color: Theme.green
                    }
                    PanelText {
                        Layout.fillWidth: true
                        text: "We only read the current page URL - your browsing stays private"
                        Accessible.role: Accessible.Paragraph
                        Accessible.name: text
                        size: Theme.caption.pixelSize
                        color: Theme.secondaryLabel
                        wrapMode: Text.WordWrap
                    }
                }
            }

            RowLayout {
                objectName: "buttonRow"
                Layout.alignment: Qt.AlignHCenter
                Layout.bottomMargin: 8
                spacing: 12

                CardButton {
                    id: notNow
                    objectName: "notNowButton"
                    text: "Not Now"
                    background: Rectangle {
                        radius: 8
                        color: Qt.rgba(Theme.secondaryLabel.r, Theme.secondaryLabel.g, Theme.secondaryLabel.b,
                                       notNow.down ? 0.2 : 0.1)
                    }
                    contentItem: PanelText {
                        text: notNow.text
                        size: Theme.body.pixelSize
                        color: Theme.label
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                    }
                    onClicked: root.explainer.onCancel(root.panel)
                }
                CardButton {
                    id: proceed
                    objectName: "continueButton"
                    text: "Continue"
                    background: Rectangle {
                        radius: 8
                        color: proceed.down ? Qt.darker(Theme.accent, 1.15) : Theme.accent
                    }
                    contentItem: Row {
                        spacing: 6
                        PanelText {
                            anchors.verticalCenter: parent.verticalCenter
                            text: proceed.text
                            size: Theme.body.pixelSize
                            color: "white"
                        }
                        IconImage {
                            anchors.verticalCenter: parent.verticalCenter
                            source: IconTable.source("arrow.right")
                            sourceSize: Qt.size(14, 14)
                            color: "white"
                        }
                    }
                    onClicked: root.explainer.onContinue(root.panel)
                }
            }
        }
    }
}
