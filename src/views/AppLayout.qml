import QtQuick
import QtQuick.Controls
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
    property real contentPadding: 12

    signal openSettings()

    color: Theme.adaptiveSurfaceColor

    AppLayoutModel {
        id: layoutState
        objectName: "appLayoutModel"
        auth: layout.auth
    }

    // The layout's own state, for tests and the window around it.
    readonly property alias layoutModel: layoutState

    Item {
        id: toolbar
        objectName: "toolbar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        height: 40

        ToolButton {
            objectName: "sidebarToggle"
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            icon.source: IconTable.source("sidebar.left")
            icon.color: Theme.secondaryLabel
            icon.width: 16
            icon.height: 16
            ToolTip.text: layoutState.sidebarToggleHelp(layout.root.showLibrary)
            ToolTip.visible: hovered
            ToolTip.delay: 500
            onClicked: layout.root.showLibrary = !layout.root.showLibrary
        }
        RowLayout {
            anchors.right: parent.right
            anchors.rightMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            ToolButton {
                id: bell
                objectName: "bellButton"
                icon.source: IconTable.source("bell")
                icon.color: Theme.secondaryLabel
                icon.width: 16
                icon.height: 16
                ToolTip.text: "Notifications"
                ToolTip.visible: hovered
                ToolTip.delay: 500
                onClicked: layoutState.toggleNotifications()

                NotificationsPopover {
                    x: (bell.width - width) / 2
                    y: bell.height + 4
                    model: layoutState
                }
            }
            ToolButton {
                objectName: "profileButton"
                ToolTip.text: "Profile"
                ToolTip.visible: hovered
                ToolTip.delay: 500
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
                    Image {
                        objectName: "profileSymbol"
                        anchors.centerIn: parent
                        visible: !layoutState.hasProfileLetter
                        width: 20
                        height: 20
                        sourceSize: Qt.size(20, 20)
                        source: IconTable.source("person.circle.fill")
                    }
                }
            }
        }
    }

    SidebarView {
        id: sidebar
        objectName: "sidebar"
        anchors.left: parent.left
        anchors.top: toolbar.bottom
        anchors.bottom: parent.bottom
        anchors.topMargin: layout.contentPadding
        anchors.bottomMargin: layout.contentPadding
        width: layout.root.showLibrary ? 200 : 60
        clip: true
        isSidebarCollapsed: !layout.root.showLibrary
        currentView: layout.root.currentView
        onSelect: tab => layout.root.currentView = tab
        onCelebrate: layoutState.showConfetti = true
        onOpenSettings: layout.openSettings()

        Behavior on width {
            SpringAnimation { spring: 4; damping: 0.4; epsilon: 0.25 }
        }
    }

    Item {
        id: card
        objectName: "contentCard"
        anchors.left: sidebar.right
        anchors.right: parent.right
        anchors.top: sidebar.top
        anchors.bottom: sidebar.bottom
        anchors.rightMargin: layout.contentPadding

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

    Component {
        id: homePage
        PlaceholderPage { objectName: "homePage"; title: "Home" }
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
        PlaceholderPage { objectName: "savedPage"; title: "Saved" }
    }
    Component {
        id: libraryPage
        PlaceholderPage {
            objectName: "libraryPage"
            title: "Library"

            SignOutAction {
                id: signOut
                auth: layout.auth
            }
            Button {
                objectName: "logoutButton"
                anchors.top: parent.top
                anchors.right: parent.right
                anchors.margins: 16
                text: "Logout"
                onClicked: signOut.trigger()
            }
        }
    }
    Component {
        id: digestsPage
        PlaceholderPage { objectName: "digestsPage"; title: "Digests" }
    }
    Component {
        id: podcastsPage
        EpisodesView { contentStore: layout.root.store; api: layout.root.api; audioPlayer: layout.root.audioPlayer }
    }
}
