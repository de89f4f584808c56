import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The reader window's content: a toolbar that steps aside when the pointer leaves, the article
// column (title, source, paragraphs) and a footer with the text's length and the theme dots.
Rectangle {
    id: root
    objectName: "focusReader"

    required property FocusReaderViewModel view
    readonly property FocusReaderController controller: view.controller
    property ReaderAIActions aiActions: null

    color: view.backgroundColor

    // What lies on top takes the keys. The settings card and the Add Note card dim everything
    // under them; the notes column hides the toolbar's buttons and the theme dots but leaves the
    // text beside it in sight. Tab goes round what is on top only, and a control under a piece
    // can neither be reached nor pressed.
    readonly property bool dimmed: view.showSettings || view.showAddNote
    readonly property bool barsCovered: view.showNotes || dimmed

    // The parts of the reading layout the rest of the view works with; none while it is not made.
    readonly property Item reading: readingHost.item
    readonly property Item toolbarItem: reading ? reading.toolbarItem : null
    readonly property Item textStopItem: reading ? reading.textStopItem : null
    readonly property Item columnItem: reading ? reading.columnItem : null

    // The keys go back to the text whenever what held them goes away (the hidden toolbar, a
    // piece opened from the text), so that they scroll again without a click; a toolbar button
    // the user tabbed to keeps them.
    function keepReading() {
        if (root.view.showAddNote || root.view.screen !== FocusReaderViewModel.Reading || !root.textStopItem)
            return
        for (let item = root.Window.activeFocusItem; item; item = item.parent) {
            if (item === root.toolbarItem && root.toolbarItem.visible)
                return
        }
        root.textStopItem.forceActiveFocus()
    }
    function holdsText(item) {
        for (; item && root.textStopItem; item = item.parent) {
            if (item === root.textStopItem)
                return true
        }
        return false
    }

    // The Tab stop or the text that last had the keys: the piece that opens over it gives them
    // back when it closes. What holds them for a moment while a covered control lets go, or a
    // closed piece is taken down, is not one.
    property Item lastHolder: null
    Window.onActiveFocusItemChanged: {
        const item = root.Window.activeFocusItem
        if (item && (item.activeFocusOnTab || holdsText(item)))
            lastHolder = item
    }
    // For each open piece, what had the keys when it opened.
    property Item notesHolder: null
    property Item settingsHolder: null
    property Item addNoteHolder: null
    property Item aiActionsHolder: null
    function pieceShown(piece, shown) {
        const holder = root[piece + "Holder"]
        root[piece + "Holder"] = shown ? lastHolder : null
        if (shown)
            Qt.callLater(root.enter, piece)
        else
            Qt.callLater(root.giveBack, holder)
    }
    // A piece opened from a control (a toolbar button the keyboard is on) takes the keys on its
    // first control, ringed; one opened while the text had them leaves them there, as the text
    // stays in sight, unless the piece is there to be written in.
    function enter(piece) {
        const host = piece === "notes" ? notesHost : piece === "settings" ? settingsHost
                   : piece === "addNote" ? addNoteHost : null
        const first = host && host.item ? host.item.firstControl : null
        if (!first)
            return
        if (!holdsText(root[piece + "Holder"]))
            first.forceActiveFocus(Qt.TabFocusReason)
        else if (host.item.takesKeys)
            first.forceActiveFocus()
    }
    function giveBack(holder) {
        if (holder && !holdsText(holder) && holder.visible && holder.enabled)
            holder.forceActiveFocus(Qt.TabFocusReason)
        else
            keepReading()
    }
    Connections {
        target: root.view
        function onShowSettingsChanged() { root.pieceShown("settings", root.view.showSettings) }
        function onShowNotesChanged() { root.pieceShown("notes", root.view.showNotes) }
        function onShowAddNoteChanged() { root.pieceShown("addNote", root.view.showAddNote) }
        // The menu opens once what had the keys is known: it takes them as it opens.
        function onShowAIActionsChanged() {
            root.pieceShown("aiActions", root.view.showAIActions)
            if (root.reading)
                root.reading.aiActionsMenuItem.visible = root.view.showAIActions
        }
        function onShowToolbarChanged() { if (!root.view.showToolbar) Qt.callLater(root.keepReading) }
        function onScreenChanged() { Qt.callLater(root.keepReading) }
    }
    Component.onCompleted: keepReading()

    // A scroll key that nothing in front used (the text, a toolbar button the user tabbed to)
    // moves the text, as in a browser; Space on a button presses the button. In the text the same
    // keys, and H for the headings, also move the caret a screen reader reads from.
    function glide(event) {
        const column = root.columnItem
        if (root.view.screen !== FocusReaderViewModel.Reading || !column)
            return false
        column.atBottom = false
        const caret = holdsText(root.Window.activeFocusItem) && root.view.article.press(event.key, event.modifiers)
        return root.view.scroll.press(event.key, event.modifiers, column.contentY, column.originY,
                                      column.originY + column.contentHeight - column.height, column.height)
            || caret
    }
    Keys.onPressed: (event) => event.accepted = glide(event)

    // A toolbar button: its symbol in the secondary colour, or the accent while its panel shows.
    component ToolbarButton: ToolButton {
        id: button
        property string symbol
        property string tip
        property bool active: false
        property string count: ""
        // Tab reaches it; a click leaves the keys with the text.
        focusPolicy: Qt.TabFocus
        ToolTip.visible: hovered
        ToolTip.text: tip
        Accessible.name: tip
        background: ReaderFocusRing { control: button }
        contentItem: Row {
            spacing: 4
            IconImage {
                anchors.verticalCenter: parent.verticalCenter
                source: IconTable.source(button.symbol)
                sourceSize: Qt.size(14, 14)
                color: button.active ? Theme.accent : root.view.secondaryTextColor
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                visible: button.count !== ""
                text: button.count
                font: Theme.caption2
                color: button.active ? Theme.accent : root.view.secondaryTextColor
            }
        }
    }

    // Where the keys brought the text's caret, said where a screen reader's own reading of the
    // line leaves it out: a heading as one, the piece of a jump. A status line, so that a screen
    // reader says the words alone; made with the window, as the reading layout comes and goes.
    Item {
        Accessible.role: Accessible.StatusBar
        HiddenAnnouncement {
            id: landingSaid
            objectName: "landingSaid"
        }
        Connections {
            target: root.view.article
            function onLanded(words) { landingSaid.say(words) }
        }
    }

    // Everything but the background keeps above a panel that floats over the window's bottom.
    Item {
        anchors.fill: parent
        anchors.bottomMargin: root.view.coveredBottom

        // The reading layout, made while it is the screen or still fading out: hidden under the
        // loading or error screen it would tell a screen reader of its toolbar, theme dots and menu
        // before the screen that hides it.
        Loader {
            id: readingHost
            anchors.fill: parent
            active: root.view.screen === FocusReaderViewModel.Reading || root.view.contentOpacity > 0
            onLoaded: root.keepReading()
            sourceComponent: ColumnLayout {
                objectName: "readingLayout"
                spacing: 0
                opacity: root.view.contentOpacity
                readonly property Item toolbarItem: toolbar
                readonly property Item textStopItem: textStop
                readonly property Item columnItem: column
                readonly property Item footerItem: footer
                readonly property QtObject aiActionsMenuItem: aiActionsMenu

                Rectangle {
                    id: toolbar
                    objectName: "readerToolbar"
                    Layout.fillWidth: true
                    implicitHeight: toolbarRow.implicitHeight + 24
                    visible: root.view.showToolbar
                    color: Qt.rgba(root.view.backgroundColor.r, root.view.backgroundColor.g, root.view.backgroundColor.b, 0.95)

                    RowLayout {
                        id: toolbarRow
                        anchors.fill: parent
                        enabled: !root.barsCovered
                        anchors.leftMargin: 20
                        anchors.rightMargin: 20
                        spacing: 16
                        Item { Layout.preferredWidth: 60 }
                        Text {
                            objectName: "toolbarTitle"
                            Accessible.role: Accessible.Heading
                            Accessible.name: text
                            Layout.fillWidth: true
                            horizontalAlignment: Text.AlignHCenter
                            text: root.controller.title
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font: Theme.caption
                            color: root.view.secondaryTextColor
                        }
                        ToolbarButton {
                            objectName: "listenButton"
                            symbol: root.view.readAloud.isSpeaking ? "pause.fill" : "play.fill"
                            tip: root.view.readAloud.isSpeaking ? qsTr("Pause") : qsTr("Listen")
                            onClicked: root.view.toggleReadAloud()
                        }
                        ToolbarButton {
                            objectName: "addNoteButton"
                            symbol: "square.and.pencil"
                            tip: qsTr("Add Note")
                            onClicked: root.view.showAddNote = true
                        }
                        ToolbarButton {
                            id: aiActionsButton
                            objectName: "aiActionsButton"
                            symbol: "sparkles"
                            tip: qsTr("AI Actions")
                            onClicked: root.view.showAIActions = true
                            // Its tip would stay under the open menu, beside the entries.
                            ToolTip.visible: hovered && !aiActionsMenu.visible
                            // Open while the view says so, so that Escape closes it like the panels.
                            ReaderAIActionsMenu {
                                id: aiActionsMenu
                                actions: root.aiActions
                                x: aiActionsButton.width - width
                                y: aiActionsButton.height
                                onClosed: root.view.showAIActions = false
                            }
                        }
                        ToolbarButton {
                            objectName: "notesButton"
                            symbol: "note.text"
                            tip: qsTr("Notes")
                            active: root.view.showNotes
                            count: root.view.notesCount > 0 ? String(root.view.notesCount) : ""
                            onClicked: root.view.showNotes = !root.view.showNotes
                        }
                        ToolbarButton {
                            objectName: "readingSettingsButton"
                            symbol: "textformat.size"
                            tip: qsTr("Reading Settings")
                            active: root.view.showSettings
                            onClicked: root.view.showSettings = !root.view.showSettings
                        }
                    }
                }

                // The text is one Tab stop, ringed when the keyboard brings the focus to it; the keys
                // start here.
                Control {
                    id: textStop
                    objectName: "articleStop"
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    padding: 0
                    focus: true
                    // Under a piece it is no stop once the keys have left it: Tab goes round the
                    // piece's own controls, and the scroll keys still reach the text from them.
                    focusPolicy: root.barsCovered && !activeFocus ? Qt.NoFocus : Qt.TabFocus
                    // A screen reader reads it as the article: its title, link and paragraphs.
                    Accessible.role: Accessible.Document
                    Component.onCompleted: root.view.exposeArticle(textStop)
                    ReaderFocusRing {
                        control: textStop
                        anchors.margins: 2
                        z: 1
                    }

                    contentItem: ListView {
                        id: column
                        objectName: "articleColumn"
                        clip: true
                        boundsBehavior: Flickable.StopAtBounds
                        model: root.view.paragraphs
                        spacing: root.view.fontSize * 0.8
                        readonly property real margin: root.view.sideMargin(width, root.view.maxWidth)
                        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AlwaysOff }

                        // The list's own key navigation would move a current item instead of the text.
                        keyNavigationEnabled: false
                        onMovementStarted: {
                            atBottom = false
                            root.view.scroll.stop()
                        }
                        // A heading reached by its key comes to the top, unless the text ends first.
                        Connections {
                            target: root.view.article
                            function onHeadingReached(row) {
                                root.view.scroll.stop()
                                column.atBottom = false
                                if (row < 0)
                                    column.showBeginning()
                                else
                                    column.positionViewAtIndex(row, ListView.Beginning)
                            }
                        }
                        Connections {
                            target: root.view.scroll
                            function onPositionChanged() { column.contentY = root.view.scroll.position }
                            function onReachedTop() { column.showBeginning() }
                            function onReachedBottom() {
                                column.atBottom = true
                                column.showEnd()
                            }
                        }
                        // After a glide across paragraphs the list had only guessed the heights of, it
                        // lays them out on arrival and moves where its content begins and ends; its own
                        // positioning can then leave the view where the content was before, above its
                        // start or past its end, over nothing. The view goes to the end it now has.
                        function showBeginning() {
                            positionViewAtBeginning()
                            if (contentY < originY)
                                contentY = originY
                        }
                        function showEnd() {
                            positionViewAtEnd()
                            const end = Math.max(originY, originY + contentHeight - height)
                            if (contentY > end)
                                contentY = end
                        }
                        // After End the view stays on the end while the last paragraphs it has just laid
                        // out take their line spacing and grow, until a key or the pointer moves it.
                        property bool atBottom: false
                        onContentHeightChanged: if (atBottom) Qt.callLater(column.showEnd)

                        // The view keeps to the top of the text until the reader scrolls away: a title that
                        // arrives after the list exists, or a larger size, grows the header upwards, and the
                        // view would stay where the old header began, with the title under the toolbar.
                        // A jump away from the top (a key, a restored place) can move the origin before the
                        // list reports its new position: only a view still where the old origin was follows.
                        property bool atTop: true
                        property real lastOriginY: 0
                        onContentYChanged: atTop = contentY <= originY
                        onOriginYChanged: {
                            if (atTop && contentY <= lastOriginY)
                                contentY = originY
                            lastOriginY = originY
                        }

                        header: Column {
                            x: column.margin
                            width: column.width - 2 * column.margin
                            topPadding: 40
                            bottomPadding: column.count > 0 ? 24 : 40
                            spacing: 24
                            Text {
                                objectName: "articleTitle"
                                width: parent.width
                                visible: root.controller.title !== ""
                                text: root.controller.title
                                wrapMode: Text.Wrap
                                font.family: root.view.fontFamily
                                font.pixelSize: root.view.fontSize + 12
                                font.bold: true
                                color: root.view.textColor
                            }
                            Text {
                                objectName: "sourceLink"
                                visible: root.view.sourceLabel !== ""
                                text: root.view.sourceLabel
                                font: Theme.caption
                                color: root.view.secondaryTextColor
                                Accessible.role: Accessible.Link
                                Accessible.name: text
                                Accessible.onPressAction: root.view.openSource()
                                MouseArea {
                                    anchors.fill: parent
                                    cursorShape: Qt.PointingHandCursor
                                    onClicked: root.view.openSource()
                                }
                            }
                        }
                        footer: Item { width: 1; height: 40 }

                        delegate: Item {
                            id: paragraph
                            required property int index
                            required property string paragraphText
                            required property string kind
                            required property bool unbroken
                            readonly property bool heading: kind === "heading"
                            readonly property bool listItem: kind === "listItem"
                            // A heading has no line spacing; the others get it on every line but the last.
                            readonly property real distance: heading ? 0 : root.view.lineDistance

                            x: column.margin
                            width: column.width - 2 * column.margin
                            height: body.y + body.height

                            Text {
                                id: bullet
                                visible: paragraph.listItem
                                text: "\u2022"
                                font.family: root.view.fontFamily
                                font.pixelSize: root.view.fontSize
                                color: root.view.secondaryTextColor
                            }
                            TextEdit {
                                id: body
                                objectName: "paragraph_" + paragraph.index
                                x: paragraph.listItem ? bullet.width + 8 : 0
                                y: paragraph.heading && paragraph.index > 0 ? 8 : 0
                                width: parent.width - x
                                height: Math.max(0, implicitHeight - paragraph.distance)
                                text: paragraph.paragraphText
                                textFormat: TextEdit.PlainText
                                readOnly: true
                                selectByMouse: true
                                selectByKeyboard: true
                                wrapMode: paragraph.unbroken ? TextEdit.WrapAnywhere : TextEdit.Wrap
                                font.family: root.view.fontFamily
                                font.pixelSize: paragraph.heading ? root.view.fontSize + 4 : root.view.fontSize
                                font.weight: paragraph.heading ? root.view.headingWeight : Font.Normal
                                color: root.view.textColor
                                selectionColor: root.view.selectionColor
                                selectedTextColor: root.view.backgroundColor
                                // Before the paragraph's own cursor keys, which would move a caret instead.
                                Keys.onPressed: (event) => event.accepted = root.glide(event)
                                onTextChanged: root.view.applyLineDistance(textDocument, paragraph.distance)
                                Component.onCompleted: root.view.applyLineDistance(textDocument, paragraph.distance)
                                Connections {
                                    target: root.view
                                    function onStyleChanged() { root.view.applyLineDistance(body.textDocument, paragraph.distance) }
                                }
                            }
                        }
                    }
                }

                Rectangle {
                    id: footer
                    objectName: "readerFooter"
                    Layout.fillWidth: true
                    implicitHeight: footerRow.implicitHeight + 24
                    color: Qt.rgba(root.view.backgroundColor.r, root.view.backgroundColor.g, root.view.backgroundColor.b, 0.95)
                    RowLayout {
                        id: footerRow
                        anchors.fill: parent
                        anchors.leftMargin: 20
                        anchors.rightMargin: 20
                        Text {
                            objectName: "readingStatistics"
                            text: root.view.statistics
                            font: Theme.caption
                            color: root.view.secondaryTextColor
                        }
                        Item { Layout.fillWidth: true }
                        Row {
                            spacing: 8
                            enabled: !root.barsCovered
                            Repeater {
                                model: root.view.themes
                                delegate: Rectangle {
                                    required property string modelData
                                    objectName: "themeDot_" + modelData
                                    width: 20
                                    height: 20
                                    radius: 10
                                    color: root.view.themeBackground(modelData)
                                    border.width: 2
                                    border.color: root.view.theme === modelData ? Theme.accent : Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.3)
                                    TapHandler {
                                        onTapped: root.view.setTheme(parent.modelData)
                                    }
                                    activeFocusOnTab: true
                                    Keys.onSpacePressed: root.view.setTheme(modelData)
                                    Keys.onReturnPressed: root.view.setTheme(modelData)
                                    Accessible.role: Accessible.RadioButton
                                    Accessible.name: qsTr("%1 theme").arg(root.view.themeName(modelData))
                                    Accessible.checkable: true
                                    Accessible.checked: root.view.theme === modelData
                                    Accessible.onPressAction: root.view.setTheme(modelData)
                                    ReaderFocusRing { radius: 12 }
                                }
                            }
                        }
                    }
                }
            }
        }

        // Over the reading layout, hidden while a text is fetched: the notes panel, the reading
        // settings above it, and the Add Note card on top.
        Loader {
            id: notesHost
            objectName: "notesHost"
            anchors.fill: parent
            enabled: !root.dimmed
            active: root.view.showNotes && !root.controller.isLoading
            sourceComponent: ReaderNotesPanel { view: root.view }
        }
        Loader {
            id: settingsHost
            anchors.fill: parent
            enabled: !root.view.showAddNote
            active: root.view.showSettings && !root.controller.isLoading
            sourceComponent: ReaderSettingsPanel {
                view: root.view
                footerHeight: root.reading ? root.reading.footerItem.height : 0
            }
        }
        Loader {
            id: addNoteHost
            objectName: "addNoteHost"
            anchors.fill: parent
            active: root.view.showAddNote && !root.controller.isLoading
            sourceComponent: AddNoteSheet { view: root.view }
        }

        // Instead of the reading layout, fading in and out across it: each fetch gets a new loading
        // screen, and so a new circle.
        Loader {
            anchors.fill: parent
            active: root.view.screen === FocusReaderViewModel.Loading || root.view.loadingOpacity > 0
            sourceComponent: ReaderLoadingView {
                view: root.view
                opacity: root.view.loadingOpacity
            }
        }
        Loader {
            anchors.fill: parent
            active: root.view.screen === FocusReaderViewModel.Error || root.view.errorOpacity > 0
            sourceComponent: ReaderErrorView {
                view: root.view
                message: root.controller.error
                opacity: root.view.errorOpacity
            }
        }
    }
}
