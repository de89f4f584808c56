import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The preview of one library item: title, facts, site, tags, summary and the start of its text,
// with "Read in Calm Mode" and "Listen". It only reports; the presenter acts and closes it.
Rectangle {
    id: sheet
    objectName: "contentPreviewSheet"

    // Null only while the file is loaded on its own.
    property ContentPreviewSheetModel viewModel

    signal dismiss()
    signal play()
    signal readInCalmMode()

    // Its presenter puts the keyboard on its first useful button once it shows: with the ring
    // when Return or Space opened it, without one after a click.
    property bool openedByKeyboard: false
    function focusFirstControl() {
        readButton.forceActiveFocus(sheet.openedByKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason);
        sheet.ringOnArrival = sheet.openedByKeyboard;
    }
    // A sheet's window coming to the front gives the focus again, for that reason, which hides
    // the ring: the ring the key asked for stays.
    property bool ringOnArrival: false
    Connections {
        target: readButton
        enabled: sheet.ringOnArrival
        function onFocusReasonChanged() {
            if (readButton.focusReason !== Qt.ActiveWindowFocusReason)
                return;
            sheet.ringOnArrival = false;
            readButton.focusReason = Qt.TabFocusReason;
        }
    }

    // The arrows, the page keys, Home and End scroll the text, from whichever button the
    // keyboard is on.
    Keys.onPressed: event => {
        if (!(event.modifiers & ~Qt.KeypadModifier))
            event.accepted = scroller.scrollForKey(event.key);
    }

    // A sheet over the window, named by the item's title: a screen reader says it as the keyboard
    // moves in.
    Accessible.role: Accessible.Dialog
    Accessible.name: sheet.viewModel?.displayTitle ?? ""

    implicitWidth: 480
    implicitHeight: 520
    // A card of its own over the sheet's frame: the text runs to its edges, and on the frame's
    // colour nothing would show where the preview ends.
    color: Theme.controlBackground
    radius: 12
    border.width: 1
    border.color: Theme.separator

    ReturnKeyButton { button: listenButton }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            Layout.leftMargin: 20
            Layout.rightMargin: 20
            Layout.topMargin: 16
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "previewCloseButton"
                Accessible.name: "Close"
                implicitWidth: 24
                implicitHeight: 24
                onClicked: sheet.dismiss()
                contentItem: IconImage {
                    sourceSize: Qt.size(20, 20)
                    source: IconTable.source("xmark.circle.fill")
                    color: Theme.secondaryLabel
                }
                FocusRing {}
            }
        }

        ScrollView {
            id: scroller
            objectName: "previewScroll"
            Layout.fillWidth: true
            Layout.fillHeight: true
            contentWidth: availableWidth
            clip: true

            ColumnLayout {
                x: 24
                width: scroller.availableWidth - 48
                spacing: 20

                Text {
                    objectName: "previewTitle"
                    Layout.fillWidth: true
                    text: sheet.viewModel?.displayTitle ?? ""
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font.pixelSize: 22
                    font.weight: Font.DemiBold
                    color: Theme.label
                }

                RowLayout {
                    objectName: "previewFacts"
                    spacing: 16
                    LibrarySymbolLabel {
                        objectName: "previewWordCount"
                        visible: text !== ""
                        symbol: "text.word.spacing"
                        text: sheet.viewModel?.wordCountText ?? ""
                    }
                    LibrarySymbolLabel {
                        objectName: "previewDate"
                        visible: text !== ""
                        symbol: "clock"
                        text: sheet.viewModel?.dateText ?? ""
                    }
                    LibrarySymbolLabel {
                        objectName: "previewListened"
                        visible: sheet.viewModel?.isListened ?? false
                        symbol: "headphones"
                        text: "Listened"
                        color: Theme.green
                    }
                }

                LibrarySymbolLabel {
                    objectName: "previewSource"
                    visible: text !== ""
                    symbol: "link"
                    text: sheet.viewModel?.sourceHost ?? ""
                    color: Theme.accent
                }

                ListView {
                    objectName: "previewTags"
                    Layout.fillWidth: true
                    implicitHeight: 26
                    visible: count > 0
                    orientation: ListView.Horizontal
                    spacing: 6
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds
                    model: sheet.viewModel?.tags ?? []
                    delegate: Rectangle {
                        required property string modelData
                        implicitWidth: chipText.implicitWidth + 20
                        implicitHeight: chipText.implicitHeight + 10
                        width: implicitWidth
                        height: implicitHeight
                        radius: 12
                        color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1)
                        Text {
                            id: chipText
                            anchors.centerIn: parent
                            // A tag of any length stays one chip of readable width.
                            width: Math.min(implicitWidth, 240)
                            elide: Text.ElideRight
                            text: modelData
                            textFormat: Text.PlainText
                            Accessible.role: Accessible.Paragraph
                            Accessible.name: text
                            font: Theme.caption
                            color: Theme.accentText
                        }
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    Layout.topMargin: 8
                    Layout.bottomMargin: 8
                    implicitHeight: 1
                    color: Theme.separator
                }

                ColumnLayout {
                    objectName: "previewSummaryBlock"
                    Layout.fillWidth: true
                    visible: sheet.viewModel?.hasSummary ?? false
                    spacing: 8
                    Text {
                        text: "Summary"
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                        font.pixelSize: Theme.caption.pixelSize
                        font.capitalization: Font.AllUppercase
                        color: Theme.secondaryLabel
                    }
                    Text {
                        objectName: "previewSummary"
                        Layout.fillWidth: true
                        text: sheet.viewModel?.summary ?? ""
                        Accessible.role: Accessible.Paragraph
                        Accessible.name: text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.body
                        color: Theme.label
                    }
                }

                ColumnLayout {
                    objectName: "previewExcerptBlock"
                    Layout.fillWidth: true
                    Layout.bottomMargin: 20
                    visible: sheet.viewModel?.hasExcerpt ?? false
                    spacing: 8
                    Text {
                        text: "Preview"
                        Accessible.role: Accessible.Heading
                        Accessible.name: text
                        font.pixelSize: Theme.caption.pixelSize
                        font.capitalization: Font.AllUppercase
                        color: Theme.secondaryLabel
                    }
                    Text {
                        objectName: "previewExcerpt"
                        Layout.fillWidth: true
                        text: sheet.viewModel?.excerpt ?? ""
                        Accessible.role: Accessible.Paragraph
                        Accessible.name: text
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 10
                        elide: Text.ElideRight
                        font: Theme.body
                        color: Theme.secondaryLabel
                    }
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 24
            Layout.rightMargin: 24
            Layout.topMargin: 16
            Layout.bottomMargin: 16
            spacing: 12

            LibraryButton {
                id: readButton
                objectName: "previewReadButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                topPadding: 12
                bottomPadding: 12
                symbol: "book"
                text: "Read in Calm Mode"
                onClicked: sheet.readInCalmMode()
            }
            LibraryButton {
                id: listenButton
                objectName: "previewListenButton"
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                topPadding: 12
                bottomPadding: 12
                prominent: true
                symbol: "play.fill"
                text: "Listen"
                onClicked: sheet.play()
            }
        }
    }
}
