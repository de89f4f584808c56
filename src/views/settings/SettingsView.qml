import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import QtQuick.Templates as T
import Kelvora

// The settings screen: the tab column, then the selected tab's page under a fixed header with
// the Close button. Only the selected page exists; a tab chosen again is built afresh. The
// host decides what closing means (`dismiss`).
Rectangle {
    id: view
    objectName: "settingsView"

    required property AuthService auth
    required property AppSettings settings
    property UpdateService updateService: null

    signal dismiss()

    // The keyboard starts on the tab of the page shown: a screen reader then says which page it
    // is, and Tab goes on into the page.
    function focusFirstControl() {
        tabRows.itemAt(viewModel.selectedTab)?.forceActiveFocus();
    }

    implicitWidth: 800
    implicitHeight: 600
    color: Theme.windowBackground

    SettingsViewModel {
        id: viewModel
        objectName: "settingsViewModel"
    }

    RowLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "tabColumn"
            Layout.preferredWidth: 200
            Layout.fillHeight: true
            color: Theme.controlBackground

            ColumnLayout {
                anchors.fill: parent
                anchors.topMargin: 20
                anchors.bottomMargin: 20
                anchors.leftMargin: 10
                anchors.rightMargin: 10
                spacing: 10

                Heading {
                    Layout.leftMargin: 12
                    Layout.rightMargin: 12
                    Layout.bottomMargin: 4
                    text: "SETTINGS"
                    // Said as a word, not spelt out as capitals.
                    Accessible.name: "Settings"
                    font.pixelSize: Theme.caption.pixelSize
                    font.bold: true
                    color: Theme.secondaryLabel
                }
                Repeater {
                    id: tabRows
                    model: viewModel.tabs

                    // A button, so that the ring follows the keyboard alone: a click gives it
                    // the focus without one. A tab button, so that a screen reader says a tab,
                    // and whether it is the page shown.
                    T.TabButton {
                        id: row
                        required property var modelData
                        readonly property bool selected: viewModel.selectedTab === modelData.tab
                        objectName: "tabRow_" + modelData.title
                        // Chosen by the page it shows, not by a click of its own.
                        checkable: false
                        focusPolicy: Qt.StrongFocus
                        Accessible.name: modelData.title
                        Accessible.selectable: true
                        Accessible.selected: selected
                        Layout.fillWidth: true
                        implicitHeight: rowLabel.implicitHeight + 16
                        leftPadding: 12
                        rightPadding: 12
                        background: Rectangle {
                            radius: 6
                            color: row.selected ? Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1) : "transparent"
                        }
                        onClicked: viewModel.selectedTab = row.modelData.tab

                        contentItem: RowLayout {
                            id: rowLabel
                            spacing: 10
                            Item {
                                Layout.preferredWidth: 20
                                Layout.preferredHeight: 16
                                IconImage {
                                    anchors.centerIn: parent
                                    source: IconTable.source(row.modelData.symbol)
                                    sourceSize: Qt.size(14, 14)
                                    color: row.selected ? Theme.accent : Theme.label
                                }
                            }
                            Text {
                                Layout.fillWidth: true
                                text: row.modelData.title
                                font.pixelSize: 14
                                color: row.selected ? Theme.accentText : Theme.label
                            }
                        }
                        FocusRing {}
                    }
                }
                Item {
                    Layout.fillHeight: true
                }
            }
        }

        Rectangle {
            Layout.preferredWidth: 1
            Layout.fillHeight: true
            color: Theme.separator
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            RowLayout {
                objectName: "settingsHeader"
                Layout.fillWidth: true
                Layout.leftMargin: 30
                Layout.rightMargin: 30
                Layout.topMargin: 24
                Layout.bottomMargin: 20

                Heading {
                    objectName: "settingsTitle"
                    text: viewModel.title
                    font: Theme.title2
                    textFormat: Text.PlainText
                }
                Item {
                    Layout.fillWidth: true
                }
                AbstractButton {
                    objectName: "closeButton"
                    Accessible.name: ToolTip.text
                    padding: 4
                    ToolTip.visible: hovered
                    ToolTip.text: "Close"
                    contentItem: IconImage {
                        source: IconTable.source("xmark")
                        sourceSize: Qt.size(16, 16)
                        color: Theme.secondaryLabel
                    }
                    onClicked: view.dismiss()
                    FocusRing {}
                }
            }

            ScrollView {
                id: scroll
                objectName: "pageScroll"
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentWidth: availableWidth
                // The page's bottom margin scrolls too: the last row stands clear of the edge.
                contentHeight: pageLoader.height
                ScrollBar.vertical.policy: ScrollBar.AsNeeded
                clip: true

                Loader {
                    id: pageLoader
                    objectName: "pageLoader"
                    x: 30
                    width: scroll.availableWidth - 60
                    height: item ? item.implicitHeight + 30 : 0
                    sourceComponent: [generalPage, systemPage, privacyPage, accountPage, supportPage][viewModel.selectedTab]
                }
            }
        }
    }

    Component {
        id: generalPage
        GeneralSettingsView {}
    }
    Component {
        id: systemPage
        SystemSettingsView {
            viewModel.settings: view.settings
        }
    }
    Component {
        id: privacyPage
        PrivacySettingsView {}
    }
    Component {
        id: accountPage
        AccountSettingsView {
            auth: view.auth
        }
    }
    Component {
        id: supportPage
        SupportSettingsView {
            updateService: view.updateService
        }
    }
}
