import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The custom digest sheet: name, style, a topic filter and the items to read; Create asks for the
// digest and the sheet closes once it is made.
Rectangle {
    id: sheet
    objectName: "createDigestSheet"
    signal dismiss()

    // Null only while the file is loaded on its own.
    property CreateDigestSheetModel viewModel

    implicitWidth: 500
    implicitHeight: 600
    // A card of its own over the sheet's frame: its dividers run to its edges, and on the frame's
    // colour nothing would show where the sheet ends.
    color: Theme.controlBackground
    radius: 12
    border.width: 1
    border.color: Theme.separator

    ReturnKeyButton { button: mainButton }

    Component.onCompleted: if (viewModel) viewModel.appear()

    Connections {
        target: sheet.viewModel
        function onDismissRequested() { sheet.dismiss(); }
    }

    component SectionHeader: Label {
        font: Theme.subheadline
        color: Theme.secondaryLabel
        Layout.topMargin: 8
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            Label {
                text: "Create Digest"
                font: Theme.headline
                color: Theme.label
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "closeButton"
                Accessible.name: "Close"
                implicitWidth: 20
                implicitHeight: 20
                onClicked: sheet.dismiss()
                contentItem: IconImage {
                    source: IconTable.source("xmark.circle.fill")
                    sourceSize: Qt.size(18, 18)
                    color: Theme.secondaryLabel
                }
                FocusRing {}
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

        ColumnLayout {
            objectName: "digestForm"
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            // Tight enough that the form, with its list at full height, leaves the footer on the
            // card.
            spacing: 4

            SectionHeader { text: "Digest Name" }
            TextField {
                objectName: "digestNameField"
                Accessible.name: "Digest Name"
                Layout.fillWidth: true
                placeholderText: "My Digest"
                text: sheet.viewModel ? sheet.viewModel.digestName : ""
                onTextEdited: sheet.viewModel.digestName = text
            }

            SectionHeader { text: "Style" }
            ButtonGroup { id: styleGroup }
            Repeater {
                model: sheet.viewModel ? sheet.viewModel.styles : []
                delegate: RadioButton {
                    id: styleOption
                    required property var modelData
                    required property int index
                    objectName: "styleOption_" + index
                    // Read by assistive tools; with a text the style also draws its indicator first.
                    text: modelData.title
                    Layout.fillWidth: true
                    topPadding: 3
                    bottomPadding: 3
                    ButtonGroup.group: styleGroup
                    checked: sheet.viewModel.selectedStyle === index
                    onToggled: sheet.viewModel.selectedStyle = index
                    contentItem: Item {
                        // Beside the indicator, which the style draws at the left edge.
                        readonly property real indent: styleOption.indicator.width + styleOption.spacing
                        implicitWidth: styleRow.implicitWidth + indent
                        implicitHeight: styleRow.implicitHeight
                        RowLayout {
                            id: styleRow
                            x: parent.indent
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            IconImage {
                                source: IconTable.source(styleOption.modelData.icon)
                                sourceSize: Qt.size(16, 16)
                                color: Theme.label
                            }
                            ColumnLayout {
                                spacing: 0
                                Label {
                                    text: styleOption.modelData.title
                                    font: Theme.body
                                    color: Theme.label
                                }
                                Label {
                                    text: styleOption.modelData.description
                                    font: Theme.caption
                                    color: Theme.secondaryLabel
                                }
                            }
                        }
                    }
                }
            }

            SectionHeader { text: "Filter by Topic" }
            Flickable {
                id: chips
                objectName: "topicChips"
                // The chips line up with the form; the room around them, inside the clip, is
                // for a chip's focus ring.
                readonly property int ringRoom: 4
                Layout.fillWidth: true
                Layout.leftMargin: -ringRoom
                Layout.rightMargin: -ringRoom
                implicitHeight: chipRow.implicitHeight + 2 * ringRoom
                contentWidth: chipRow.implicitWidth + 2 * ringRoom
                flickableDirection: Flickable.HorizontalFlick
                clip: true
                Row {
                    id: chipRow
                    x: chips.ringRoom
                    y: chips.ringRoom
                    spacing: 8
                    Repeater {
                        model: sheet.viewModel ? [""].concat(sheet.viewModel.chips) : []
                        delegate: ChoiceButton {
                            id: chip
                            required property string modelData
                            readonly property bool chosen: sheet.viewModel.filterTag === modelData
                            objectName: modelData === "" ? "chipAll" : "chip_" + modelData
                            Accessible.name: modelData === "" ? "All" : modelData
                            checked: chosen
                            leftPadding: 12
                            rightPadding: 12
                            topPadding: 6
                            bottomPadding: 6
                            onClicked: modelData === "" ? sheet.viewModel.chooseAll() : sheet.viewModel.chooseTag(modelData)
                            // The chosen chip is filled as a main button is, so that its white
                            // text reads.
                            background: Rectangle {
                                radius: 16
                                color: chip.chosen ? Theme.prominentFill : Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.2)
                            }
                            contentItem: Label {
                                text: chip.modelData === "" ? "All" : chip.modelData
                                font: Theme.body
                                color: chip.chosen ? "white" : Theme.label
                            }
                            FocusRing {}
                        }
                    }
                }
            }

            SectionHeader {
                objectName: "selectionHeader"
                text: sheet.viewModel ? sheet.viewModel.selectionHeader : ""
            }
            ListView {
                objectName: "itemList"
                Layout.fillWidth: true
                Layout.preferredHeight: 200
                clip: true
                model: sheet.viewModel ? sheet.viewModel.rows : []
                ScrollBar.vertical: ScrollBar {}
                delegate: CheckButton {
                    id: itemRow
                    required property var modelData
                    readonly property bool chosen: sheet.viewModel.selectedItems.includes(modelData.id)
                    objectName: "itemRow_" + modelData.id
                    width: ListView.view.width
                    padding: 6
                    leftPadding: 10
                    rightPadding: 10
                    text: modelData.title
                    checked: chosen
                    onClicked: sheet.viewModel.toggle(modelData.id)
                    background: Rectangle {
                        color: itemRow.down ? Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.2) : "transparent"
                    }
                    contentItem: RowLayout {
                        spacing: 8
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            Label {
                                Layout.fillWidth: true
                                text: itemRow.modelData.title
                                font: Theme.body
                                color: Theme.label
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                            Label {
                                Layout.fillWidth: true
                                visible: text !== ""
                                text: itemRow.modelData.tagsText
                                font: Theme.caption
                                color: Theme.secondaryLabel
                                elide: Text.ElideRight
                                maximumLineCount: 1
                            }
                        }
                        IconImage {
                            objectName: "checkmark"
                            visible: itemRow.chosen
                            source: IconTable.source("checkmark")
                            sourceSize: Qt.size(14, 14)
                            color: Theme.accent
                        }
                    }
                    FocusRing { outset: 0 }
                }
            }
            Item { Layout.fillHeight: true }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

        RowLayout {
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 12
            Layout.bottomMargin: 12
            spacing: 8
            Label {
                objectName: "sheetError"
                Layout.fillWidth: true
                text: sheet.viewModel ? sheet.viewModel.errorMessage : ""
                font: Theme.caption
                color: Theme.red
                elide: Text.ElideRight
            }
            Button {
                objectName: "cancelButton"
                text: "Cancel"
                onClicked: sheet.dismiss()
            }
            Button {
                id: mainButton
                objectName: "createButton"
                text: "Create Digest"
                highlighted: true
                enabled: sheet.viewModel ? sheet.viewModel.canCreate : false
                onClicked: sheet.viewModel.create()
            }
        }
    }
}
