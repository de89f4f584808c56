import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The vocabulary pane: the words and phrases sent with every dictation, with a field to add
// one and a cross to remove each.
Item {
    id: pane
    objectName: "vocabularyView"

    required property AppSettings settings

    VocabularyViewModel {
        id: vocabulary
        objectName: "vocabularyViewModel"
        settings: pane.settings
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: inputRow.implicitHeight + 48
            color: Qt.rgba(Theme.controlBackground.r, Theme.controlBackground.g, Theme.controlBackground.b, 0.5)

            RowLayout {
                id: inputRow
                anchors.fill: parent
                anchors.margins: 24
                spacing: 8

                TextField {
                    id: field
                    objectName: "newWordField"
                    Layout.fillWidth: true
                    placeholderText: qsTr("Add a new word or phrase...")
                    font: Theme.body
                    text: vocabulary.newWord
                    onTextEdited: vocabulary.newWord = text
                    onAccepted: vocabulary.addWord()
                    // The pane opens with the keyboard here, ready for the next word.
                    Component.onCompleted: forceActiveFocus()
                }
                AbstractButton {
                    id: addButton
                    objectName: "addWordButton"
                    Accessible.name: qsTr("Add")
                    enabled: vocabulary.canAddWord
                    leftPadding: 12
                    rightPadding: 12
                    topPadding: 6
                    bottomPadding: 6
                    opacity: enabled ? 1 : Theme.disabledOpacity
                    contentItem: Text {
                        text: qsTr("Add")
                        font: Theme.body
                        color: "white"
                    }
                    background: Rectangle {
                        radius: 6
                        color: Theme.prominentFill
                    }
                    onClicked: vocabulary.addWord()
                    FocusRing {}
                }
            }
        }

        RowList {
            id: words
            objectName: "vocabularyList"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: vocabulary.words
            ScrollBar.vertical: ScrollBar {}
            currentIndex: -1
            highlight: Rectangle {
                color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.15)
            }
            // The list's own delete: the chosen row goes with the Delete key.
            Keys.onDeletePressed: if (currentIndex >= 0) vocabulary.removeWords([currentIndex])

            delegate: RowLayout {
                id: entry
                required property string modelData
                required property int index
                width: words.width

                TapHandler {
                    onTapped: {
                        words.currentIndex = entry.index
                        words.forceActiveFocus()
                    }
                }

                Text {
                    Layout.leftMargin: 24
                    Layout.topMargin: 4
                    Layout.bottomMargin: 4
                    Layout.fillWidth: true
                    text: entry.modelData
                    font: Theme.body
                    color: Theme.label
                    elide: Text.ElideRight
                }
                AbstractButton {
                    objectName: "removeWordButton"
                    Accessible.name: qsTr("Remove %1").arg(entry.modelData)
                    Layout.rightMargin: 24
                    implicitWidth: 20
                    implicitHeight: 20
                    contentItem: IconImage {
                        source: IconTable.source("xmark")
                        sourceSize: Qt.size(Theme.caption.pixelSize, Theme.caption.pixelSize)
                        color: Theme.secondaryLabel
                    }
                    background: null
                    onClicked: vocabulary.removeWord(entry.modelData)
                    FocusRing {}
                }
            }
        }
    }
}
