import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The signed-in window: the toolbar, the sidebar, a rounded card holding all six pages at once,
// and the confetti overlay. The page and the sidebar's width are the root view's; the popover and
// the burst are this layout's own and start over each time it is shown.
Rectangle {
    id: layout
    objectName: "appLayout"

    required property AuthService auth
    required property AppSettings settings
    required property DictationStore dictationStore
    required property MainViewModel root
    property ContentStore contentStore: null
    property InstantTTSService readAloud: null
    property APIService api: null
    property real contentPadding: 12

    signal openSettings()

    color: Theme.adaptiveSurfaceColor

    AppLayoutModel {
        id: layoutState
        objectName: "appLayoutModel"
        auth: layout.auth
        root: layout.root
    }

    // The window that comes up signed in, at start or after the onboarding, has the keyboard on
    // the page it shows.
    Component.onCompleted: Qt.callLater(sidebar.focusCurrentPage)

    // The layout's own state, for tests and the window around it.
    readonly property alias layoutModel: layoutState

    // The window's header, straight under the menu bar, on the window's own warm surface.
    ToolBar {
        id: toolbar
        objectName: "toolbar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 40
        // Hidden under a preview, so the bell and the profile cannot be reached.
        visible: !layoutState.showsPreview
        background: Rectangle { color: Theme.adaptiveSurfaceColor }

        ToolbarButton {
            objectName: "sidebarToggle"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            symbol: "sidebar.left"
            help: layoutState.sidebarToggleHelp(layout.root.showLibrary)
            onClicked: layout.root.showLibrary = !layout.root.showLibrary
        }
        RowLayout {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            ToolbarButton {
                id: bell
                objectName: "bellButton"
                symbol: "bell"
                help: "Notifications"
                // Space on the bell the keyboard reached: the keyboard goes on into the popover.
                onClicked: {
                    popover.openedByKeyboard = bell.visualFocus;
                    layoutState.toggleNotifications();
                }

                NotificationsPopover {
                    id: popover
                    x: (bell.width - width) / 2
                    y: bell.height + 4
                    model: layoutState
                    onClosed: if (openedByKeyboard) bell.forceActiveFocus(Qt.TabFocusReason)
                }
            }
            ToolbarButton {
                objectName: "profileButton"
                help: "Profile"
                onClicked: layout.openSettings()
                contentItem: Item {
                    implicitWidth: 24
                    implicitHeight: 24
                    Rectangle {
                        objectName: "profileLetter"
                        anchors.centerIn: parent
                        width: 24
                        height: 24
                        radius: 12
                        visible: layoutState.hasProfileLetter
                        color: Theme.accent
                        Text {
                            anchors.centerIn: parent
                            text: layoutState.profileLetter
                            color: "white"
                            font.pixelSize: 12
                            font.weight: Font.Medium
                        }
                    }
                    IconImage {
                        objectName: "profileSymbol"
                        anchors.centerIn: parent
                        visible: !layoutState.hasProfileLetter
                        width: 20
                        height: 20
                        sourceSize: Qt.size(20, 20)
                        source: IconTable.source("person.circle.fill")
                        color: Theme.secondaryLabel
                    }
                }
            }
        }
    }

    SidebarView {
        id: sidebar
        objectName: "sidebar"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.topMargin: toolbar.height + layout.contentPadding
        anchors.bottom: parent.bottom
        anchors.bottomMargin: layout.contentPadding
        width: layout.root.showLibrary ? 200 : 60
        clip: true
        isSidebarCollapsed: !layout.root.showLibrary
        // Out of Tab's reach under a preview, like the toolbar.
        enabled: !layoutState.showsPreview
        currentView: layout.root.currentView
        onSelect: tab => layout.root.currentView = tab
        onCelebrate: layoutState.showConfetti = true
        onOpenSettings: layout.openSettings()

        Behavior on width {
            SpringAnimation { spring: 4; damping: 0.4; epsilon: 0.25 }
        }
    }

    // What the card keeps at the window's minimum width with the sidebar expanded; a window
    // forced narrower cuts the card at the right instead of squeezing the page inside it.
    readonly property real minimumCardWidth: 900 - 200 - contentPadding

    Item {
        id: card
        objectName: "contentCard"
        enabled: !layoutState.showsPreview
        anchors.left: sidebar.right
        anchors.top: sidebar.top
        anchors.bottom: sidebar.bottom
        width: Math.max(layout.minimumCardWidth, layout.width - sidebar.width - layout.contentPadding)

        Rectangle {
            // A soft shadow one point below the card.
            anchors.fill: parent
            anchors.topMargin: 1
            anchors.bottomMargin: -1
            radius: 12
            color: Qt.rgba(0, 0, 0, 0.05)
        }
        Rectangle {
            id: surface
            anchors.fill: parent
            radius: 12
            color: Theme.textBackground
            clip: true

            Repeater {
                model: [homePage, dictationPage, savedPage, libraryPage, digestsPage, podcastsPage]
                delegate: Loader {
                    required property var modelData
                    required property int index
                    readonly property bool current: layout.root.currentView === index
                    anchors.fill: parent
                    sourceComponent: modelData
                    opacity: current ? 1 : 0
                    enabled: current
                    visible: opacity > 0
                    z: current ? 1 : 0
                }
            }
        }
    }

    ConfettiView {
        objectName: "confettiOverlay"
        anchors.fill: parent
        confetti: layoutState.confetti
    }

    // The preview of one item over the whole window, sidebar included; a click beside the sheet
    // closes it.
    Rectangle {
        objectName: "previewBackdrop"
        anchors.fill: parent
        visible: layoutState.showsPreview
        color: Qt.rgba(0, 0, 0, 0.4)

        MouseArea {
            anchors.fill: parent
            onClicked: layoutState.closePreview()
        }
        // The sheet's shadow, ten points below it: without a blur effect in this Qt, five
        // widening translucent layers fade it out over twenty points.
        Repeater {
            model: 5
            delegate: Rectangle {
                required property int index
                readonly property real spread: (index + 1) * 4
                x: previewSheet.x - spread
                y: previewSheet.y + 10 - spread
                width: previewSheet.width + 2 * spread
                height: previewSheet.height + 2 * spread
                radius: 12 + spread
                color: Qt.rgba(0, 0, 0, 0.06)
                visible: previewSheet.item !== null
            }
        }
        // A click on the sheet's own surface stays on the sheet.
        MouseArea {
            anchors.fill: previewSheet
            visible: previewSheet.item !== null
        }
        // The keyboard moves into the preview, once it shows: Tab goes round its buttons, the
        // page under the backdrop being out of reach.
        Loader {
            id: previewSheet
            objectName: "previewSheet"
            anchors.centerIn: parent
            active: layoutState.showsPreview
            sourceComponent: previewSheetComponent
            onLoaded: Qt.callLater(item.focusFirstControl)
        }
        Shortcut {
            objectName: "previewEscape"
            sequence: "Escape"
            enabled: layoutState.showsPreview
            onActivated: layoutState.closePreview()
        }
    }

    // Where the keyboard was when Home asked for the preview, and whether it asked by keyboard:
    // the focus goes back there when the preview closes, with its ring if the keyboard opened it.
    property Item previewOpener: null
    property bool previewByKeyboard: false
    function openPreview(item, byKeyboard, now) {
        layout.previewOpener = layout.Window.activeFocusItem;
        layout.previewByKeyboard = byKeyboard;
        layoutState.showPreview(item, now);
    }
    Connections {
        target: layoutState
        function onPreviewItemChanged() {
            const opener = layout.previewOpener;
            if (layoutState.showsPreview || !opener)
                return;
            layout.previewOpener = null;
            // Once the page under the backdrop takes the keyboard again.
            Qt.callLater(() => {
                if (opener && opener.visible && opener.enabled)
                    opener.forceActiveFocus(layout.previewByKeyboard ? Qt.TabFocusReason : Qt.OtherFocusReason);
            });
        }
    }

    // The library's preview sheet, for the item Home handed over.
    property Component previewSheetComponent: Component {
        ContentPreviewSheet {
            // Nothing of the sheet reaches its corners, so rounding the surface rounds it.
            radius: 12
            openedByKeyboard: layout.previewByKeyboard
            viewModel: layoutState.makePreviewSheet()
            onPlay: layoutState.playPreviewItem()
            onReadInCalmMode: layoutState.readPreviewItemInCalmMode()
            onDismiss: layoutState.closePreview()
        }
    }

    Component {
        id: homePage
        HomeView {
            objectName: "homePage"
            root: layout.root
            dictationStore: layout.dictationStore
            contentStore: layout.contentStore
            instantTTS: layout.readAloud
            settings: layout.settings
            onShowPreview: (item, byKeyboard, now) => layout.openPreview(item, byKeyboard, now)
        }
    }
    Component {
        id: dictationPage
        DictationView {
            objectName: "dictationPage"
            store: layout.dictationStore
            settings: layout.settings
        }
    }
    Component {
        id: savedPage
        SavedView {
            objectName: "savedPage"
            root: layout.root
            contentStore: layout.contentStore
            api: layout.api
        }
    }
    Component {
        id: libraryPage
        LibraryView { objectName: "libraryPage"; auth: layout.auth; contentStore: layout.root.store; api: layout.root.api; root: layout.root }
    }
    Component {
        id: digestsPage
        DigestView { objectName: "digestsPage"; viewModel: DigestViewModel {} }
    }
    Component {
        id: podcastsPage
        EpisodesView { contentStore: layout.root.store; api: layout.root.api; audioPlayer: layout.root.audioPlayer }
    }
}
