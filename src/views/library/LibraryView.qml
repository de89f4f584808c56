import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The Library page: the header (title, add, refresh, account), the search field, the type
// segments and the tag chips over the list of the user's saved content, or its loading, error or
// empty state. The list follows the shared store by diffs, so scrolling survives new pages.
Rectangle {
    id: page

    property AuthService auth: null
    property ContentStore contentStore: null
    property APIService api: null
    property MainViewModel root: null
    readonly property LibraryViewModel viewModel: library

    color: Theme.textBackground

    // Whether Return or Space opened the preview, which then shows its focus ring.
    property bool previewByKeyboard: false
    function openPreview(row, byKeyboard) {
        page.previewByKeyboard = byKeyboard;
        library.previewRow(row);
    }

    LibraryViewModel {
        id: library
        objectName: "libraryViewModel"
        auth: page.auth
        store: page.contentStore
        api: page.api
        root: page.root
        // Its times age only while someone can see them.
        onScreen: page.visible && page.Window.visibility !== Window.Hidden && page.Window.visibility !== Window.Minimized
    }

    // A list brought anew (a refresh's new items, the rows of a new search, segment or tag) is
    // shown from its top, with the keyboard's row on its first, not where the old one was.
    Connections {
        target: library
        function onListStartedOver() {
            list.currentIndex = 0;
            list.positionViewAtBeginning();
        }
    }

    onVisibleChanged: if (visible) library.setupSearchDebounce()
    Component.onCompleted: if (visible) library.setupSearchDebounce()

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        ColumnLayout {
            objectName: "libraryHeader"
            Layout.fillWidth: true
            Layout.margins: 16
            spacing: 12

            RowLayout {
                Layout.fillWidth: true
                Text {
                    text: "Library"
                    font: Theme.headline
                    color: Theme.label
                }
                Item { Layout.fillWidth: true }
                LibraryHeaderButton {
                    objectName: "addURLHeaderButton"
                    symbol: "plus"
                    tip: "Add URL"
                    onClicked: library.showAddURLFromHeader()
                }
                LibraryHeaderButton {
                    objectName: "refreshButton"
                    symbol: "arrow.clockwise"
                    tip: "Refresh"
                    enabled: !library.isLoadingContent
                    onClicked: library.refresh()
                }
                LibraryHeaderButton {
                    id: accountButton
                    objectName: "accountButton"
                    Accessible.name: "Account"
                    symbol: "person.circle"
                    // Right-aligned under the button, which sits at the window's edge.
                    onClicked: accountMenu.popup(accountButton, accountButton.width - accountMenu.width, accountButton.height)

                    Menu {
                        id: accountMenu
                        objectName: "accountMenu"
                        title: "Account"
                        MenuItem {
                            objectName: "logoutButton"
                            text: "Logout"
                            onTriggered: library.signOut()
                        }
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: searchRow.implicitHeight + 16
                radius: 8
                color: Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.12)

                RowLayout {
                    id: searchRow
                    anchors.fill: parent
                    anchors.margins: 8
                    spacing: 6
                    IconImage {
                        sourceSize: Qt.size(14, 14)
                        source: IconTable.source("magnifyingglass")
                        color: Theme.secondaryLabel
                    }
                    TextField {
                        id: searchField
                        objectName: "searchField"
                        Layout.fillWidth: true
                        placeholderText: "Search"
                        color: Theme.label
                        placeholderTextColor: Theme.secondaryLabel
                        background: null
                        padding: 0
                        text: library.searchText
                        onTextEdited: library.searchText = text
                    }
                    AbstractButton {
                        objectName: "clearSearchButton"
                        Accessible.name: "Clear search"
                        visible: library.searchText !== ""
                        implicitWidth: 16
                        implicitHeight: 16
                        onClicked: library.clearSearch()
                        contentItem: IconImage {
                            sourceSize: Qt.size(14, 14)
                            source: IconTable.source("xmark.circle.fill")
                            color: Theme.secondaryLabel
                        }
                        FocusRing {}
                    }
                }
            }

            SegmentedControl {
                objectName: "filterPicker"
                name: "Filter"
                Layout.fillWidth: true
                titles: library.filterLabels
                segmentNamePrefix: "filterSegment_"
                currentIndex: library.selectedFilter
                onActivated: index => library.selectedFilter = index
            }

            // The tag chips are one radio group, as a screen reader hears them: one Tab stop, the
            // chip of the filter, from which the arrows move the choice along the row.
            ListView {
                id: tagChipList
                objectName: "tagChips"
                Accessible.role: Accessible.Grouping
                Accessible.name: "Tags"
                Layout.fillWidth: true
                implicitHeight: 26
                visible: library.tagChips.length > 0
                orientation: ListView.Horizontal
                spacing: 6
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: library.tagChips

                // Chip `chip` ("All" is 0), scrolled into sight.
                function chipAt(chip) {
                    if (chip === 0) {
                        positionViewAtBeginning();
                        return headerItem ? headerItem.chipItem : null;
                    }
                    positionViewAtIndex(chip - 1, ListView.Contain);
                    return itemAtIndex(chip - 1);
                }
                // The keyboard moves first: a chip that holds it as it stops being the group's
                // stop would stay one.
                function choose(chip) {
                    const shown = chipAt(chip);
                    if (shown)
                        shown.forceActiveFocus(Qt.TabFocusReason);
                    library.chooseTagChip(chip);
                }
                // The keys a chip leaves come here, before the list's own arrows.
                Keys.onPressed: event => {
                    const from = Window.activeFocusItem;
                    if (!from || from.chip === undefined || (event.modifiers & ~Qt.KeypadModifier))
                        return;
                    const step = event.key === Qt.Key_Left || event.key === Qt.Key_Up ? -1
                               : event.key === Qt.Key_Right || event.key === Qt.Key_Down ? 1 : 0;
                    if (step !== 0)
                        choose(library.tagChipAfter(from.chip, step));
                    else if (event.key === Qt.Key_Home)
                        choose(0);
                    else if (event.key === Qt.Key_End)
                        choose(library.tagChips.length);
                    else
                        return;
                    event.accepted = true;
                }

                header: Item {
                    readonly property Item chipItem: allChip
                    implicitWidth: allChip.implicitWidth + 6
                    implicitHeight: allChip.implicitHeight
                    TagFilterButton {
                        id: allChip
                        objectName: "tagChipAll"
                        chip: 0
                        isTabStop: library.chosenTagChip === 0
                        tag: "All"
                        isSelected: !library.hasSelectedTag
                        onClicked: library.clearTag()
                    }
                }
                delegate: TagFilterButton {
                    required property string modelData
                    required property int index
                    objectName: "tagChip_" + modelData
                    chip: index + 1
                    isTabStop: library.chosenTagChip === chip
                    tag: modelData
                    isSelected: library.hasSelectedTag && library.selectedTag === modelData
                    onClicked: library.toggleTag(modelData)
                }
            }
        }

        Rectangle { Layout.fillWidth: true; implicitHeight: 1; color: Theme.separator }

        Item {
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                objectName: "loadingState"
                anchors.centerIn: parent
                visible: library.contentState === LibraryViewModel.Loading
                spacing: 8
                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    scale: 1.2
                    running: parent.visible
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Loading..."
                    font: Theme.subheadline
                    color: Theme.secondaryLabel
                }
            }

            ColumnLayout {
                objectName: "errorState"
                anchors.centerIn: parent
                width: Math.min(parent.width - 32, 480)
                visible: library.contentState === LibraryViewModel.Error
                spacing: 12
                IconImage {
                    Layout.alignment: Qt.AlignHCenter
                    sourceSize: Qt.size(34, 34)
                    source: IconTable.source("exclamationmark.triangle")
                    color: Theme.orange
                }
                Text {
                    objectName: "errorText"
                    Layout.fillWidth: true
                    text: library.errorText
                    textFormat: Text.PlainText
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    maximumLineCount: 6
                    elide: Text.ElideRight
                    font: Theme.subheadline
                    color: Theme.secondaryLabel
                }
                LibraryButton {
                    objectName: "retryButton"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Retry"
                    onClicked: library.refresh()
                }
            }

            ColumnLayout {
                objectName: "emptyState"
                anchors.centerIn: parent
                visible: library.contentState === LibraryViewModel.Empty
                spacing: 12
                IconImage {
                    Layout.alignment: Qt.AlignHCenter
                    sourceSize: Qt.size(34, 34)
                    source: IconTable.source("tray")
                    color: Theme.secondaryLabel
                }
                Text {
                    objectName: "emptyText"
                    Layout.alignment: Qt.AlignHCenter
                    text: library.emptyText
                    font: Theme.subheadline
                    color: Theme.secondaryLabel
                }
                LibraryButton {
                    objectName: "emptyAddURLButton"
                    Layout.alignment: Qt.AlignHCenter
                    visible: library.searchText === ""
                    text: "Add URL"
                    onClicked: library.showingAddURL = true
                }
            }

            RowList {
                id: list
                objectName: "libraryList"
                onActivated: index => page.openPreview(index, true)
                openMenu: index => {
                    rowMenu.row = index;
                    rowMenu.popup(list.currentItem, 16, list.currentItem.height / 2);
                    return rowMenu;
                }
                anchors.fill: parent
                visible: library.contentState === LibraryViewModel.List
                clip: true
                reuseItems: true
                boundsBehavior: Flickable.StopAtBounds
                model: library.model
                // `fraction` of the way down the rows: 0 the first at the top, 1 the last at the bottom.
                function showRowAt(fraction) {
                    if (count === 0)
                        return;
                    const row = Math.round(Math.min(Math.max(fraction, 0), 1) * (count - 1));
                    positionViewAtIndex(row, row === count - 1 ? ListView.End : ListView.Beginning);
                }
                delegate: ContentRow {
                    id: rowDelegate
                    required property int index
                    required property var model
                    width: list.width
                    rowIndex: index
                    title: model.title
                    summary: model.summary
                    hasSummary: model.hasSummary
                    tags: model.tags
                    moreTags: model.moreTags
                    isListened: model.isListened
                    typeLabel: model.typeLabel
                    typeSymbol: model.typeSymbol
                    wordCount: model.wordCount
                    date: model.date
                    isSelected: model.isSelected
                    Component.onCompleted: library.rowAppeared(index)
                    ListView.onReused: library.rowAppeared(index)
                    onClicked: page.openPreview(index, false)
                    onMenuRequested: position => {
                        rowMenu.row = index;
                        rowMenu.popup(rowDelegate, position);
                    }
                }
                footer: RowLayout {
                    objectName: "loadingMore"
                    width: list.width
                    height: library.isLoadingMoreContent ? implicitHeight + 32 : 0
                    visible: library.isLoadingMoreContent
                    spacing: 8
                    Item { Layout.fillWidth: true }
                    BusyIndicator {
                        Layout.preferredWidth: 20
                        Layout.preferredHeight: 20
                        running: parent.visible
                    }
                    Text {
                        text: "Loading more..."
                        font: Theme.caption
                        color: Theme.secondaryLabel
                    }
                    Item { Layout.fillWidth: true }
                }
            }
            // The list's length is an estimate from the rows it has built, and rows differ in
            // height: a bar bound to that estimate drifts as rows are built, and a handle pulled to
            // the bottom left the list short of its last rows, which then never asked for the next
            // page. The hand moves the list by rows instead: the bottom of the track is the last row.
            ScrollBar {
                id: scrollBar
                objectName: "libraryScrollBar"
                anchors { top: list.top; right: list.right; bottom: list.bottom }
                visible: list.visible
                policy: ScrollBar.AsNeeded
                orientation: Qt.Vertical
                active: hovered || pressed || list.moving
                // Under the hand, the handle stays where it is put while rows are built.
                Binding on size {
                    when: !scrollBar.pressed
                    value: list.visibleArea.heightRatio
                }
                Binding on position {
                    when: !scrollBar.pressed
                    value: list.visibleArea.yPosition
                }
                onPositionChanged: if (pressed) list.showRowAt(position / Math.max(1 - size, 0.0001))
            }
        }
    }

    Menu {
        id: rowMenu
        objectName: "rowMenu"
        property int row: -1
        MenuItem { objectName: "menuPreview"; text: "Preview"; onTriggered: page.openPreview(rowMenu.row, false) }
        MenuItem { objectName: "menuListen"; text: "Listen"; onTriggered: library.listenRow(rowMenu.row) }
        MenuItem {
            objectName: "menuReadInCalmMode"
            text: "Read in Calm Mode"
            onTriggered: library.readRowInCalmMode(rowMenu.row)
        }
        MenuSeparator {}
        MenuItem {
            objectName: "menuDelete"
            text: "Delete"
            destructive: true
            onTriggered: library.deleteRow(rowMenu.row)
        }
    }

    SheetHost {
        objectName: "previewSheet"
        isPresented: library.hasPreview
        parentWindow: page.Window.window
        title: "Preview"
        sheet: Component {
            ContentPreviewSheet {
                openedByKeyboard: page.previewByKeyboard
                viewModel: library.makePreviewSheet()
                onPlay: library.previewPlay()
                onReadInCalmMode: library.previewReadInCalmMode()
            }
        }
        onDismissed: library.dismissPreview()
    }
    SheetHost {
        objectName: "addURLSheetHost"
        isPresented: library.showingAddURL
        parentWindow: page.Window.window
        title: "Add URL"
        sheet: Component { AddURLSheet { viewModel: library } }
        onDismissed: library.showingAddURL = false
    }
}
