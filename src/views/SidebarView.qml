import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// The column of page buttons at the window's leading edge, Settings at the bottom. It owns no
// state: the page, the collapsed flag and the burst are its host's.
Rectangle {
    id: sidebar

    property bool isSidebarCollapsed: false
    property int currentView: 0

    signal select(int tab)
    signal celebrate()
    signal openSettings()

    color: Theme.adaptiveSurfaceColor

    // Gives the keyboard to the button of the page shown, which then says where the user is. A
    // menu or sheet the user opened while the page came up keeps the keyboard.
    function focusCurrentPage() {
        for (let item = sidebar.Window.activeFocusItem; item; item = item.parent) {
            if (item === sidebar.Overlay.overlay)
                return;
        }
        for (let i = 0; i < pageButtons.count; ++i) {
            const button = pageButtons.itemAt(i);
            if (button.isSelected)
                button.forceActiveFocus(Qt.OtherFocusReason);
        }
    }

    SidebarModel {
        id: rules
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        // The header: an empty frame where the application's icon goes, and the name. A click
        // anywhere on it throws confetti.
        Item {
            objectName: "sidebarHeader"
            Layout.fillWidth: true
            Layout.preferredHeight: 22 + 8 + 16

            RowLayout {
                anchors.fill: parent
                anchors.leftMargin: sidebar.isSidebarCollapsed ? 0 : 20
                anchors.rightMargin: anchors.leftMargin
                anchors.topMargin: 8
                anchors.bottomMargin: 16
                spacing: 10

                Item {
                    Layout.preferredWidth: 22
                    Layout.preferredHeight: 22
                    Layout.alignment: sidebar.isSidebarCollapsed ? Qt.AlignHCenter : Qt.AlignLeft
                    Layout.fillWidth: sidebar.isSidebarCollapsed
                }
                SlideFadeLabel {
                    objectName: "productName"
                    shown: !sidebar.isSidebarCollapsed
                    Layout.fillWidth: true
                    text: "Kelvora"
                    font.pixelSize: 16
                    font.weight: Font.DemiBold
                    color: Theme.label
                    elide: Text.ElideRight
                }
            }
            TapHandler {
                onTapped: sidebar.celebrate()
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.leftMargin: sidebar.isSidebarCollapsed ? 12 : 10
            Layout.rightMargin: Layout.leftMargin
            spacing: 4

            Repeater {
                id: pageButtons
                model: rules.pages
                delegate: SidebarButton {
                    required property var modelData
                    objectName: "sidebarButton" + modelData.title
                    Layout.fillWidth: true
                    title: modelData.title
                    symbol: modelData.icon
                    isBeta: modelData.isBeta
                    isSelected: sidebar.currentView === modelData.tab
                    isCollapsed: sidebar.isSidebarCollapsed
                    onClicked: sidebar.select(modelData.tab)
                }
            }
        }

        Item {
            Layout.fillHeight: true
        }

        SidebarButton {
            objectName: "settingsButton"
            Layout.fillWidth: true
            Layout.leftMargin: sidebar.isSidebarCollapsed ? 12 : 10
            Layout.rightMargin: Layout.leftMargin
            Layout.bottomMargin: 16
            title: "Settings"
            symbol: "gear"
            isCollapsed: sidebar.isSidebarCollapsed
            onClicked: sidebar.openSettings()
        }
    }
}
