import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The Home page: a greeting, the Dictate and Listen cards, and the three latest dictations and
// reads. A read's click, or Return or Space on it, asks the layout for its preview.
Rectangle {
    id: home

    required property MainViewModel root
    required property DictationStore dictationStore
    property ContentStore contentStore: null
    property InstantTTSService instantTTS: null
    property AppSettings settings: null

    // `byKeyboard`: Return or Space asked for it, and the keyboard follows into the preview.
    // `now`: the clock reading the rows' ages are told against, for the preview's.
    signal showPreview(var item, bool byKeyboard, date now)

    color: Theme.textBackground

    HomeViewModel {
        id: homeModel
        objectName: "homeViewModel"
        dictationStore: home.dictationStore
        contentStore: home.contentStore
        instantTTS: home.instantTTS
        settings: home.settings
        // Its times age only while someone can see them.
        onScreen: home.visible && home.Window.visibility !== Window.Hidden && home.Window.visibility !== Window.Minimized
    }

    // A titled list box of a few rows, with its "View all".
    component Section: ColumnLayout {
        id: section
        property string title
        property string viewAllName
        property int tab
        default property alias rows: box.data

        Layout.fillWidth: true
        spacing: 16

        RowLayout {
            Layout.fillWidth: true
            Text {
                text: section.title
                Accessible.role: Accessible.Heading
                Accessible.name: text
                font.pixelSize: 14
                font.weight: Font.DemiBold
                font.capitalization: Font.AllUppercase
                font.letterSpacing: 0.5
                color: Theme.secondaryLabel
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: section.viewAllName
                Accessible.name: "View all"
                background: null
                contentItem: Text {
                    text: "View all"
                    font.pixelSize: 13
                    color: Theme.accentText
                }
                onClicked: home.root.currentView = section.tab
                FocusRing {}
            }
        }
        Rectangle {
            Layout.fillWidth: true
            Layout.preferredHeight: box.implicitHeight
            radius: 10
            clip: true
            color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.02)
            border.width: 1
            border.color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.06)
            Column {
                id: box
                width: parent.width
            }
        }
    }
    component Divider: Rectangle {
        property bool shown: true
        x: 44
        width: parent ? parent.width - 44 : 0
        height: shown ? 1 : 0
        visible: shown
        color: Theme.separator
    }

    ScrollView {
        id: scroll
        anchors.fill: parent
        contentWidth: availableWidth

        ColumnLayout {
            width: scroll.availableWidth
            spacing: 0

            ColumnLayout {
                Layout.margins: 48
                Layout.bottomMargin: 40
                spacing: 12
                Text {
                    objectName: "greeting"
                    text: homeModel.greeting
                    Accessible.role: Accessible.Heading
                    Accessible.name: text
                    font.pixelSize: 32
                    font.weight: Font.DemiBold
                    color: Theme.label
                }
                Text {
                    text: "What would you like to do?"
                    Accessible.role: Accessible.Paragraph
                    Accessible.name: text
                    font.pixelSize: 17
                    color: Theme.secondaryLabel
                }
            }

            RowLayout {
                Layout.leftMargin: 48
                Layout.rightMargin: 48
                Layout.bottomMargin: 48
                spacing: 16
                QuickActionCard {
                    objectName: "dictateCard"
                    Layout.maximumWidth: 280
                    Layout.fillWidth: true
                    symbol: "mic.fill"
                    title: "Dictate"
                    subtitle: "Voice to text"
                    shortcut: homeModel.handsFreeShortcutLabel
                    hasShortcut: homeModel.hasHandsFreeShortcut
                    accentColor: Theme.blue
                    onClicked: home.root.currentView = MainViewModel.Dictation
                }
                QuickActionCard {
                    objectName: "listenCard"
                    Layout.maximumWidth: 280
                    Layout.fillWidth: true
                    symbol: "speaker.wave.2.fill"
                    title: "Listen"
                    subtitle: "Read aloud"
                    shortcut: homeModel.listenShortcutLabel
                    accentColor: Theme.purple
                    onClicked: home.root.currentView = MainViewModel.Library
                }
                Item { Layout.fillWidth: true }
            }

            Rectangle {
                Layout.fillWidth: true
                Layout.leftMargin: 48
                Layout.rightMargin: 48
                Layout.preferredHeight: 1
                color: Theme.separator
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 48
                Layout.rightMargin: 48
                Layout.topMargin: 40
                Layout.bottomMargin: 48
                spacing: 24

                Section {
                    objectName: "recentDictations"
                    visible: homeModel.recentDictations.length > 0
                    title: "Recent Dictations"
                    viewAllName: "viewAllDictations"
                    tab: MainViewModel.Dictation
                    Repeater {
                        id: dictationRows
                        model: homeModel.dictationRowModel
                        delegate: Column {
                            id: dictationEntry
                            required property QtObject object
                            required property int index
                            width: parent ? parent.width : 0
                            DictationHistoryRow {
                                objectName: "dictationRow" + dictationEntry.index
                                width: parent.width
                                row: dictationEntry.object
                                expandable: true
                                onHoverChanged: hovering => row.isHovered = hovering
                            }
                            Divider { shown: dictationEntry.index < dictationRows.count - 1 }
                        }
                    }
                }

                Section {
                    objectName: "recentReads"
                    visible: homeModel.recentReads.length > 0
                    title: "Recent Reads"
                    viewAllName: "viewAllReads"
                    tab: MainViewModel.Library
                    // One stop of the Tab order, walked by the arrows like every list of rows.
                    RowList {
                        id: readList
                        objectName: "recentReadsList"
                        Accessible.role: Accessible.List
                        Accessible.name: "Recent Reads"
                        width: parent ? parent.width : 0
                        height: contentHeight
                        // The page scrolls, not the three rows.
                        interactive: false
                        model: homeModel.readRowModel
                        onActivated: index => home.showPreview(homeModel.itemOf(readList.itemAtIndex(index).read), true, homeModel.timeReading())
                        // New reads push the rows down: Tab comes back to the newest, not to
                        // where an earlier row has moved.
                        onCurrentIndexChanged: if (!activeFocus && currentIndex > 0) currentIndex = 0
                        delegate: LibraryPreviewRow {
                            required property QtObject object
                            required property int index
                            objectName: "readRow" + index
                            width: readList.width
                            read: object
                            divided: index < homeModel.recentReads.length - 1
                            onTapped: home.showPreview(homeModel.itemOf(read), false, homeModel.timeReading())
                        }
                    }
                }

                ColumnLayout {
                    objectName: "homeEmptyState"
                    visible: homeModel.showsEmptyState
                    Layout.fillWidth: true
                    Layout.topMargin: 48
                    Layout.bottomMargin: 48
                    spacing: 20
                    IconImage {
                        Layout.alignment: Qt.AlignHCenter
                        source: IconTable.source("sparkles")
                        sourceSize: Qt.size(48, 48)
                        color: Theme.secondaryLabel
                        opacity: 0.3
                    }
                    // The texts take the whole width and centre themselves in it: a layout grows
                    // no wider than its children allow, and centred children alone would hold
                    // the empty state to the width of its longest line, at the left.
                    ColumnLayout {
                        objectName: "homeEmptyTexts"
                        Layout.fillWidth: true
                        spacing: 8
                        Text {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: "Get started"
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                            font.pixelSize: 17
                            font.weight: Font.Medium
                            color: Theme.label
                        }
                        Text {
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            wrapMode: Text.Wrap
                            text: "Dictate your thoughts or add something to read"
                            Accessible.role: Accessible.Paragraph
                            Accessible.name: text
                            font.pixelSize: 14
                            color: Theme.secondaryLabel
                        }
                    }
                }
            }
        }
    }
}
