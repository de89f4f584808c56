import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The history pane: one card of rows per day, newest day first, and the load-more row after
// the last day. Reaching the load-more row shows the next dictations without a click.
Item {
    id: pane
    objectName: "dictationHistoryView"

    required property DictationStore store

    DictationHistoryViewModel {
        id: history
        objectName: "dictationHistoryViewModel"
        store: pane.store
        onPageChanged: if (pane.keyboardGoesTo !== undefined) Qt.callLater(pane.placeKeyboard)
    }

    // A row deleted from the keyboard takes its buttons with it: the keyboard goes on to the
    // row that takes its place (the next one, or the one before when it was the last), or to
    // the empty list, once the store has let the row go. Undefined while no deletion waits.
    property var keyboardGoesTo: undefined
    KeyboardLeftFrom {
        id: leftFrom
    }
    property int keyboardReason: Qt.OtherFocusReason
    function keepKeyboardAfterDeleting(shown, reason) {
        leftFrom.keep(shown);
        pane.keyboardGoesTo = history.neighbourOf(shown.row);
        pane.keyboardReason = reason;
    }
    function placeKeyboard() {
        const id = pane.keyboardGoesTo;
        const section = id === undefined ? -1 : history.sectionOf(id);
        if (history.isEmpty) {
            pane.keyboardGoesTo = undefined;
            emptyState.forceActiveFocus(pane.keyboardReason);
            return;
        }
        // Not shown yet (or no longer): the next change of the page decides.
        if (section < 0)
            return;
        pane.keyboardGoesTo = undefined;
        days.positionViewAtIndex(section, ListView.Contain);
        const row = pane.findNamed(days.itemAtIndex(section), "dictationRow_" + id);
        if (row)
            row.takeKeyboard(pane.keyboardReason);
    }
    function findNamed(item, name) {
        if (!item)
            return null;
        if (item.objectName === name)
            return item;
        for (let at = 0; at < item.children.length; ++at) {
            const found = pane.findNamed(item.children[at], name);
            if (found)
                return found;
        }
        return null;
    }

    ScrollView {
        anchors.fill: parent
        ScrollBar.vertical.policy: ScrollBar.AsNeeded

        ListView {
            id: days
            objectName: "historyList"
            // Rows scrolled up out of the list go out of sight, not over the page's header.
            clip: true
            model: history
            bottomMargin: 20
            reuseItems: false

            delegate: ColumnLayout {
                id: day
                required property string title
                required property QtObject rowModel

                width: days.width
                spacing: 0

                // The list makes its days as they scroll into view, and Tab would follow the
                // order in which they were made: each new day takes its place among the others,
                // before the load-more row, once placed, so that the keyboard goes down the list
                // as the eye does.
                Component.onCompleted: Qt.callLater(days.keepTabOrder)
                onYChanged: Qt.callLater(days.keepTabOrder)

                Text {
                    objectName: "sectionTitle"
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    Layout.topMargin: 24
                    Layout.bottomMargin: 12
                    text: day.title
                    font.pixelSize: 14
                    font.weight: Font.DemiBold
                    font.capitalization: Font.AllUppercase
                    font.letterSpacing: 0.5
                    color: Theme.secondaryLabel
                }
                Rectangle {
                    Layout.fillWidth: true
                    Layout.leftMargin: 24
                    Layout.rightMargin: 24
                    Layout.preferredHeight: card.implicitHeight
                    radius: 10
                    color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.02)
                    border.width: 1
                    border.color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.06)

                    Column {
                        id: card
                        width: parent.width
                        Repeater {
                            id: dayRows
                            model: day.rowModel
                            delegate: Column {
                                id: entry
                                required property QtObject object
                                required property int index
                                width: card.width

                                DictationHistoryRow {
                                    id: shown
                                    width: parent.width
                                    row: entry.object
                                    onHoverChanged: hovering => history.setHovered(row, hovering)
                                    onDeletingWithKeyboard: reason => pane.keepKeyboardAfterDeleting(shown, reason)
                                }
                                Rectangle {
                                    visible: entry.index < dayRows.count - 1
                                    x: 56
                                    width: parent.width - 56
                                    height: 1
                                    color: Theme.separator
                                }
                            }
                        }
                    }
                }
            }

            footer: Item {
                width: days.width
                Component.onCompleted: Qt.callLater(days.keepTabOrder)
                height: history.showsLoadMore ? loadMore.implicitHeight + 32 : 0
                visible: history.showsLoadMore

                AbstractButton {
                    id: loadMore
                    objectName: "loadMoreButton"
                    Accessible.name: qsTr("Load more")
                    anchors.centerIn: parent
                    contentItem: RowLayout {
                        spacing: 6
                        IconImage {
                            source: IconTable.source("arrow.down.circle")
                            sourceSize: Qt.size(Theme.caption.pixelSize, Theme.caption.pixelSize)
                            color: Theme.accent
                        }
                        Text {
                            text: qsTr("Load more")
                            font: Theme.caption
                            color: Theme.accentText
                        }
                    }
                    background: null
                    onClicked: history.loadMore()
                    FocusRing {}
                }
            }

            function keepTabOrder() {
                TabOrder.followPositions(days.contentItem);
            }

            // The load-more row coming into view (scrolled to, or shown on a short list) loads
            // the next page, as a click would.
            function loadMoreWhenShown() {
                if (atYEnd && history.showsLoadMore)
                    history.loadMore()
            }
            onAtYEndChanged: Qt.callLater(loadMoreWhenShown)
            onContentHeightChanged: Qt.callLater(loadMoreWhenShown)
        }
    }

    ColumnLayout {
        id: emptyState
        objectName: "emptyState"
        anchors.centerIn: parent
        visible: history.isEmpty
        spacing: 16
        // Where the keyboard stays once the last dictation is deleted, said as what it shows.
        Accessible.role: Accessible.Pane
        Accessible.name: qsTr("No dictations yet")
        Accessible.description: qsTr("Press Right Ctrl to start dictating")
        Accessible.focusable: true

        IconImage {
            Layout.alignment: Qt.AlignHCenter
            source: IconTable.source("mic.circle.fill")
            sourceSize: Qt.size(64, 64)
            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.2)
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("No dictations yet")
            font.pixelSize: Theme.title3.pixelSize
            color: Theme.label
        }
        Text {
            Layout.alignment: Qt.AlignHCenter
            text: qsTr("Press Right Ctrl to start dictating")
            font: Theme.body
            color: Theme.secondaryLabel
        }
    }
}
