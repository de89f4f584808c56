import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// Saves a web page by its address: the backend fetches it and the item goes to the top of the
// library. A failure stays in the open sheet, in red under the field.
Rectangle {
    id: sheet
    objectName: "addURLSheet"

    // Null only while the file is loaded on its own.
    property LibraryViewModel viewModel

    signal dismiss()

    implicitWidth: 400
    implicitHeight: column.implicitHeight + 48
    color: Theme.windowBackground

    ReturnKeyButton { button: addButton }

    ColumnLayout {
        id: column
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: "Add URL"
                font: Theme.headline
                color: Theme.label
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                id: closeButton
                objectName: "addURLCloseButton"
                Accessible.name: ToolTip.text
                implicitWidth: 20
                implicitHeight: 20
                onClicked: sheet.viewModel.closeAddURL()
                ToolTip.text: "Close"
                ToolTip.visible: hovered
                ToolTip.delay: 500
                contentItem: IconImage {
                    sourceSize: Qt.size(18, 18)
                    source: IconTable.source("xmark.circle.fill")
                    color: Theme.secondaryLabel
                }
                FocusRing {}
            }
        }
        TextField {
            objectName: "addURLField"
            Accessible.name: "URL"
            Layout.fillWidth: true
            placeholderText: "https://..."
            color: Theme.label
            placeholderTextColor: Theme.secondaryLabel
            background: Rectangle {
                implicitHeight: 28
                radius: 5
                color: Theme.textBackground
                border.width: 1
                border.color: parent.activeFocus ? Theme.accent : Theme.separator
            }
            text: sheet.viewModel?.newURL ?? ""
            focus: true
            onTextEdited: sheet.viewModel.newURL = text
        }
        Text {
            objectName: "addURLError"
            Layout.fillWidth: true
            visible: text !== ""
            text: sheet.viewModel?.addURLError ?? ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            maximumLineCount: 4
            elide: Text.ElideRight
            font: Theme.caption
            color: Theme.red
        }
        RowLayout {
            Layout.fillWidth: true
            Item { Layout.fillWidth: true }
            LibraryButton {
                id: addButton
                objectName: "addURLButton"
                text: "Add"
                prominent: true
                enabled: (sheet.viewModel?.newURL ?? "") !== "" && !(sheet.viewModel?.isAddingURL ?? false)
                onClicked: sheet.viewModel.addURL()
            }
        }
        RowLayout {
            objectName: "addURLProgress"
            visible: sheet.viewModel?.isAddingURL ?? false
            spacing: 8
            BusyIndicator {
                Layout.preferredWidth: 20
                Layout.preferredHeight: 20
                running: parent.visible
            }
            Text {
                text: "Fetching..."
                font: Theme.caption
                color: Theme.secondaryLabel
            }
        }
    }
}
