import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// The sheet that makes an episode: a title, the library items to build it from, and Create.
Rectangle {
    id: sheet
    objectName: "createEpisodeSheet"
    signal dismiss()

    // Null only while the file is loaded on its own.
    property CreateEpisodeSheetModel viewModel

    implicitWidth: 400
    implicitHeight: 500
    // A card of its own over the sheet's frame: its dividers run to its edges, and on the frame's
    // colour nothing would show where the sheet ends.
    color: Theme.controlBackground
    radius: 12
    border.width: 1
    border.color: Theme.separator

    ReturnKeyButton { button: mainButton }

    Component.onCompleted: if (viewModel) viewModel.appear()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            Button {
                objectName: "cancelButton"
                flat: true
                text: "Cancel"
                onClicked: sheet.dismiss()
            }
            Label {
                Layout.fillWidth: true
                text: "Create Episode"
                font: Theme.headline
                color: Theme.label
                horizontalAlignment: Text.AlignHCenter
            }
            AccentButton {
                id: mainButton
                objectName: "createButton"
                text: "Create"
                enabled: !!sheet.viewModel && sheet.viewModel.canCreate
                onClicked: sheet.viewModel.createTapped()
            }
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }
        TextField {
            objectName: "titleField"
            Layout.fillWidth: true
            Layout.margins: 16
            placeholderText: "Episode Title"
            placeholderTextColor: Theme.secondaryLabel
            color: Theme.label
            palette.base: Theme.controlBackground
            palette.text: Theme.label
            text: sheet.viewModel ? sheet.viewModel.title : ""
            onTextEdited: sheet.viewModel.title = text
        }
        Label {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            text: "Select content to include:"
            font: Theme.caption
            color: Theme.secondaryLabel
        }
        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true
            BusyIndicator {
                objectName: "contentSpinner"
                anchors.centerIn: parent
                visible: !!sheet.viewModel && sheet.viewModel.showsSpinner
                running: visible
            }
            ListView {
                id: list
                objectName: "contentList"
                anchors.fill: parent
                // The rows stand 16 from the card; the list's own margins leave room inside its
                // clip for a row's focus ring.
                anchors.margins: 16 - ringRoom
                leftMargin: ringRoom
                rightMargin: ringRoom
                topMargin: ringRoom
                bottomMargin: ringRoom
                readonly property int ringRoom: 4
                visible: !sheet.viewModel || !sheet.viewModel.showsSpinner
                clip: true
                spacing: 8
                model: sheet.viewModel ? sheet.viewModel.availableRows : []
                ScrollBar.vertical: ScrollBar {}
                delegate: ContentSelectionRow {
                    required property var modelData
                    required property int index
                    objectName: "contentRow_" + index
                    width: list.width - 2 * list.ringRoom
                    item: modelData
                    isSelected: !!sheet.viewModel && sheet.viewModel.selectedIds.indexOf(modelData.id) >= 0
                    onToggle: sheet.viewModel.toggleSelection(modelData.id)
                }
            }
        }
        Label {
            objectName: "createError"
            visible: !!sheet.viewModel && sheet.viewModel.hasError
            Layout.fillWidth: true
            Layout.margins: 16
            text: sheet.viewModel ? sheet.viewModel.errorMessage : ""
            font: Theme.caption
            color: Theme.red
            wrapMode: Text.WordWrap
        }
        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }
        ColumnLayout {
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 4
            Label {
                objectName: "countText"
                text: sheet.viewModel ? sheet.viewModel.countText : ""
                font: Theme.caption
                color: sheet.viewModel && sheet.viewModel.selectedIds.length > 0 ? Theme.secondaryLabel : Theme.warningText
            }
            Label {
                objectName: "hintText"
                visible: !!sheet.viewModel && sheet.viewModel.hint !== ""
                text: sheet.viewModel ? sheet.viewModel.hint : ""
                font: Theme.caption2
                color: Theme.warningText
            }
        }
    }
}
