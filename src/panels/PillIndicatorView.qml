import QtQuick
import Kelvora

// The HUD's pill for each state, with its controls. Which pill, its texts and what each
// control does come from the view model; this file lays them out. Texts from outside
// (progress and error messages) are drawn as plain text, cut at the tail.
Item {
    id: root
    objectName: "pillIndicatorView"

    required property FloatingPanelWindow panel
    required property PillIndicatorViewModel pill

    readonly property FloatingHUDController hud: pill.hud
    readonly property color primary: Theme.materialLabel
    readonly property color secondary: Theme.materialSecondaryLabel

    // The appearance's ink at `opacity`, for fills and lines on the glass.
    function tint(opacity) {
        return Qt.rgba(Theme.materialPrimary.r, Theme.materialPrimary.g, Theme.materialPrimary.b, opacity)
    }

    opacity: Theme.isCompositing ? panel.alpha : 1
    Behavior on opacity { NumberAnimation { duration: root.panel.fadeMs } }

    // The window is cut to the surfaces drawn in it, so that nothing shows around them where
    // no compositor blends the window's transparent pixels.
    function updateShape() {
        const shapes = []
        const visit = item => {
            if (!item.visible)
                return
            if (item.hudSurface === true) {
                const p = item.mapToItem(root, 0, 0)
                shapes.push({ x: p.x, y: p.y, width: item.width * item.scale, height: item.height * item.scale,
                              radius: item.radius, input: item.takesClicks })
            }
            for (let i = 0; i < item.children.length; ++i)
                visit(item.children[i])
        }
        visit(pills)
        panel.setShapes(shapes)
    }
    // The shape follows the surfaces frame by frame: taken just before a frame is drawn, it goes
    // to the X server ahead of that frame's pixels, so that no frame shows the window's fill where
    // a surface has just moved away or shrunk, nor cuts one that has just come.
    property bool shapeStale: true
    function reshape() {
        shapeStale = true
        if (Window.window)
            Window.window.update()
    }
    Connections {
        target: root.Window.window
        function onAfterAnimating() {
            if (!root.shapeStale)
                return
            root.shapeStale = false
            root.updateShape()
        }
    }
    onWidthChanged: reshape()
    onHeightChanged: reshape()

    // Only a change of the controller's state runs the transition; hover, read-aloud flags,
    // messages and the undo countdown redraw at once.
    Connections {
        target: root.pill
        function onStateTransition() { transition.restart() }
        function onPillChanged() { root.reshape() }
        function onShowSilenceWarningChanged() { root.reshape() }
    }
    // How far the pill of the current state has faded in.
    property real pillFade: 1
    NumberAnimation {
        id: transition
        target: root
        property: "pillFade"
        from: 0
        to: 1
        duration: 200
        easing.type: Easing.InOutQuad
    }
    // A pill's glass, faded in with its state.
    component PillSurface: HUDSurface {
        fade: root.pillFade
    }

    HoverHandler {
        onHoveredChanged: root.pill.isHovering = hovered
    }

    // Says each step of the HUD to a screen reader as it comes, while the user's eyes and keys
    // are on another application: a notification that shows with the step's words (and what
    // follows them: an error's message, the silence warning's advice, the undo key) once the
    // state has settled, so that a step gone within the same moment is not said.
    //
    // The notifications take turns, one for each step: the reader may take a notification's
    // showing late and reads the words it has by then, so one renamed for the next step would
    // say that step in place of its own, and then again for itself. Each lives on with its
    // last words, which the reader asks for after the HUD may have moved on.
    Item {
        id: announcer
        objectName: "hudAnnouncer"
        width: 1
        height: 1
        // The notification said last, among the few that take turns.
        property int turn: 0
        // The pill and message said last: the next second of the time warning is not said again,
        // another error message is. A silence warning is said once each time it shows.
        property int pillSaid: -1
        property string messageSaid: ""
        property bool silenceSaid: false
        Repeater {
            id: voices
            model: 8
            Item {
                objectName: "hudAnnouncement"
                width: 1
                height: 1
                visible: false
                Accessible.role: Accessible.Notification
                Accessible.name: said
                Accessible.description: detail
                property string said: ""
                property string detail: ""
            }
        }
        function isSaid() {
            return root.pill.pill === pillSaid
                && (root.pill.pill !== PillIndicatorViewModel.Error || root.hud.warningMessage === messageSaid)
                && (!root.pill.showSilenceWarning || silenceSaid)
        }
        function renew() {
            if (!root.pill.showSilenceWarning)
                silenceSaid = false
            if (isSaid() && root.pill.announcement !== "")
                return
            voices.itemAt(turn).visible = false
            Qt.callLater(announce)
        }
        function announce() {
            pillSaid = root.pill.pill
            messageSaid = root.hud.warningMessage
            silenceSaid = root.pill.showSilenceWarning
            if (root.pill.announcement === "")
                return
            turn = (turn + 1) % voices.count
            const voice = voices.itemAt(turn)
            voice.said = root.pill.announcement
            voice.detail = root.pill.announcementDetail
            voice.visible = true
        }
    }
    Connections {
        target: root.pill
        function onAnnouncementChanged() { announcer.renew() }
    }

    Loader {
        id: pills
        objectName: "pills"
        anchors.fill: parent
        sourceComponent: {
            switch (root.pill.pill) {
            case PillIndicatorViewModel.Generating: return generatingPill
            case PillIndicatorViewModel.Player: return playerPill
            case PillIndicatorViewModel.Warning: return warningPill
            case PillIndicatorViewModel.TranscribingSlow: return slowPill
            case PillIndicatorViewModel.Error: return errorPill
            case PillIndicatorViewModel.Cancelled: return cancelledPill
            case PillIndicatorViewModel.Transcribing: return transcribingPill
            case PillIndicatorViewModel.Combined: return combinedPill
            case PillIndicatorViewModel.Recording: return recordingPill
            default: return donePill
            }
        }
        onLoaded: root.reshape()
    }

    component Message: PanelText {
        maximumLineCount: 1
        elide: Text.ElideRight
        wrapMode: Text.NoWrap
        color: Theme.materialSecondaryLabel
        size: 10
    }

    // An arc turning on a faint ring; it turns only while it shows on screen (a state written
    // while the HUD is hidden leaves it still).
    component Spinner: Item {
        property real size: 16
        width: size
        height: size
        Rectangle {
            anchors.fill: parent
            radius: width / 2
            color: "transparent"
            border.width: 2
            border.color: root.tint(0.2)
        }
        Item {
            id: arc
            anchors.fill: parent
            Rectangle {
                x: (parent.width - width) / 2
                width: 4
                height: 4
                radius: 2
                color: Theme.materialLabel
            }
            RotationAnimator on rotation {
                from: 0
                to: 360
                duration: 900
                loops: Animation.Infinite
                running: arc.visible && arc.Window.window !== null && arc.Window.window.visible
            }
        }
    }

    component PlayerControls: Row {
        id: controls
        required property PillIndicatorViewModel model
        required property FloatingPanelWindow panel
        spacing: 8
        Component.onDestruction: panel.hideToolTip()
        HoverScaleButton {
            objectName: "playPauseButton"
            Accessible.name: controls.model.playPauseSymbol === "play.fill" ? "Play" : "Pause"
            anchors.verticalCenter: parent.verticalCenter
            width: 22
            height: 22
            onClicked: controls.model.togglePause()
            HUDIcon {
                objectName: "playPauseIcon"
                anchors.centerIn: parent
                symbol: controls.model.playPauseSymbol
                size: 11
                color: Theme.materialLabel
            }
        }
        HUDIcon {
            objectName: "speakerIcon"
            anchors.verticalCenter: parent.verticalCenter
            symbol: controls.model.speakerSymbol
            size: 10
            color: Theme.accent
        }
        Message {
            id: speedLabel
            objectName: "speedLabel"
            anchors.verticalCenter: parent.verticalCenter
            // A damaged setting may hold a huge number: the label keeps its room.
            width: Math.max(24, Math.min(implicitWidth, 44))
            text: controls.model.speedLabel
            weight: Font.Medium
            color: controls.model.isSpeedBoosted ? Theme.accent : Theme.materialSecondaryLabel

            // The tooltip is a window of its own above the panel, clear of the label and the
            // close button the pointer is on; the wait runs only while it rests on the label.
            HoverHandler {
                id: speedHover
                onHoveredChanged: if (!hovered) controls.panel.hideToolTip()
            }
            Timer {
                interval: 500
                running: speedHover.hovered && controls.model.speedTooltip !== ""
                onTriggered: {
                    const corner = speedLabel.mapToGlobal(0, 0)
                    controls.panel.showToolTip(Qt.rect(corner.x, corner.y, speedLabel.width, speedLabel.height),
                                               controls.model.speedTooltip)
                }
            }
        }
        HoverButton {
            objectName: "closeButton"
            Accessible.name: "Close"
            anchors.verticalCenter: parent.verticalCenter
            size: 18
            iconSize: 8
            onClicked: controls.model.stopReadAloud()
        }
    }

    Component {
        id: generatingPill
        Item {
            PillSurface {
                objectName: "generatingPill"
                anchors.centerIn: parent
                width: 210
                height: 40
                cornerRadius: 12
                Row {
                    x: 12
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 10
                    Spinner {
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Message {
                        objectName: "generatingMessage"
                        anchors.verticalCenter: parent.verticalCenter
                        width: 210 - 24 - 16 - 20 - 20
                        text: root.hud.generatingMessage
                        size: 12
                        weight: Font.Medium
                        color: root.primary
                    }
                    HoverButton {
                        objectName: "closeButton"
                        Accessible.name: "Close"
                        anchors.verticalCenter: parent.verticalCenter
                        size: 20
                        iconSize: 9
                        onClicked: root.pill.closeGenerating()
                    }
                }
            }
        }
    }

    Component {
        id: playerPill
        Item {
            PillSurface {
                objectName: "playerPill"
                anchors.centerIn: parent
                width: 140
                height: 32
                cornerRadius: height / 2
                outline: Theme.accent
                outlineOpacity: 0.2
                PlayerControls {
                    anchors.centerIn: parent
                    model: root.pill
                    panel: root.panel
                }
            }
        }
    }

    Component {
        id: warningPill
        Item {
            PillSurface {
                objectName: "warningPill"
                anchors.centerIn: parent
                width: 240
                height: 56
                cornerRadius: 16
                outlineOpacity: 0.08
                shadowBlur: 4
                shadowStrength: 0.12
                Column {
                    anchors.centerIn: parent
                    spacing: 4
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 8
                        HoverButton {
                            objectName: "cancelButton"
                            Accessible.name: "Cancel"
                            anchors.verticalCenter: parent.verticalCenter
                            size: 20
                            iconSize: 9
                            onClicked: root.pill.cancelDictation()
                        }
                        AudioWaveformView {
                            anchors.verticalCenter: parent.verticalCenter
                            level: root.pill.audioLevel
                        }
                        HoverScaleButton {
                            objectName: "stopButton"
                            Accessible.name: "Stop"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 22
                            height: 22
                            onClicked: root.pill.stopWarningRecording()
                            Rectangle {
                                anchors.fill: parent
                                radius: width / 2
                                color: root.tint(0.1)
                            }
                            Rectangle {
                                anchors.centerIn: parent
                                width: 10
                                height: 10
                                radius: 2
                                color: root.tint(0.8)
                            }
                        }
                    }
                    Row {
                        anchors.horizontalCenter: parent.horizontalCenter
                        spacing: 4
                        HUDIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            symbol: "clock"
                            size: 9
                            color: root.secondary
                        }
                        PanelText {
                            objectName: "warningMessage"
                            anchors.verticalCenter: parent.verticalCenter
                            width: Math.min(implicitWidth, 240 - 24 - 13)
                            text: root.hud.warningMessage
                            wrapMode: Text.Wrap
                            size: 10
                            weight: Font.Medium
                            color: root.secondary
                        }
                    }
                }
            }
        }
    }

    Component {
        id: slowPill
        Item {
            PillSurface {
                objectName: "slowTranscriptionPill"
                anchors.centerIn: parent
                width: 280
                height: 56
                cornerRadius: 16
                Column {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 28
                    spacing: 4
                    Item {
                        width: parent.width
                        height: 18
                        Spinner {
                            size: 14
                            anchors.verticalCenter: parent.verticalCenter
                        }
                        PanelText {
                            x: 24
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Taking longer than usual..."
                            size: 11
                            weight: Font.Medium
                            color: root.primary
                        }
                        HoverButton {
                            objectName: "cancelButton"
                            Accessible.name: "Cancel"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            size: 18
                            iconSize: 8
                            onClicked: root.pill.cancelDictation()
                        }
                    }
                    Message {
                        objectName: "slowNote"
                        width: parent.width
                        text: "Your dictation is saved. You can retry in the app."
                    }
                }
            }
        }
    }

    Component {
        id: errorPill
        Item {
            PillSurface {
                objectName: "errorPill"
                anchors.centerIn: parent
                width: root.pill.errorPillSize.width
                height: root.pill.errorPillSize.height
                cornerRadius: 16
                outline: root.pill.isPermissionError ? Theme.orange : root.primary
                outlineOpacity: root.pill.isPermissionError ? 0.3 : 0.1
                Column {
                    x: 14
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 28
                    spacing: 6
                    Item {
                        width: parent.width
                        height: 18
                        Row {
                            anchors.verticalCenter: parent.verticalCenter
                            spacing: 8
                            HUDIcon {
                                objectName: "errorIcon"
                                anchors.verticalCenter: parent.verticalCenter
                                symbol: root.pill.errorSymbol
                                size: 12
                                color: root.pill.isPermissionError ? Theme.orange : root.secondary
                            }
                            PanelText {
                                objectName: "errorTitle"
                                // A screen reader says what went wrong, as it reads the pill.
                                Accessible.role: Accessible.StaticText
                                Accessible.name: text
                                anchors.verticalCenter: parent.verticalCenter
                                text: root.pill.errorTitle
                                size: 11
                                weight: Font.Medium
                                color: root.primary
                            }
                        }
                        HoverButton {
                            objectName: "closeButton"
                            Accessible.name: "Close"
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            size: 18
                            iconSize: 8
                            onClicked: root.pill.closeError()
                        }
                    }
                    // Without a message the title row stands alone.
                    Item {
                        visible: root.hud.warningMessage !== ""
                        width: parent.width
                        height: root.pill.errorMessageRowHeight
                        Message {
                            objectName: "warningMessage"
                            Accessible.role: Accessible.StaticText
                            Accessible.name: text
                            anchors.verticalCenter: parent.verticalCenter
                            width: root.pill.errorMessageWidth
                            text: root.hud.warningMessage
                            wrapMode: Text.Wrap
                            maximumLineCount: root.pill.errorMessageLines
                        }
                        Rectangle {
                            id: settingsButton
                            objectName: "openSettingsButton"
                            Accessible.role: Accessible.Button
                            Accessible.name: settingsLabel.text
                            Accessible.onPressAction: root.pill.openSystemSettings()
                            visible: root.pill.isPermissionError
                            anchors.right: parent.right
                            anchors.verticalCenter: parent.verticalCenter
                            width: settingsLabel.implicitWidth + 12
                            height: 16
                            radius: 4
                            color: settingsArea.pressed ? Qt.darker(Theme.accent, 1.2) : Theme.accent
                            PanelText {
                                id: settingsLabel
                                anchors.centerIn: parent
                                text: "Open Settings"
                                size: 10
                                weight: Font.Medium
                                color: "white"
                            }
                            MouseArea {
                                id: settingsArea
                                anchors.fill: parent
                                onClicked: root.pill.openSystemSettings()
                            }
                        }
                    }
                }
            }
        }
    }

    Component {
        id: cancelledPill
        Item {
            PillSurface {
                id: cancelled
                objectName: "cancelledPill"
                anchors.centerIn: parent
                width: 220
                height: 40
                cornerRadius: 12
                outlineOpacity: 0.08
                Item {
                    x: 12
                    y: 10
                    width: parent.width - 24
                    height: parent.height - 18
                    PanelText {
                        Accessible.role: Accessible.StaticText
                        Accessible.name: text
                        anchors.verticalCenter: parent.verticalCenter
                        text: "Cancelled"
                        size: 12
                        weight: Font.Medium
                        color: root.primary
                    }
                    Row {
                        anchors.right: parent.right
                        anchors.verticalCenter: parent.verticalCenter
                        spacing: 8
                        Rectangle {
                            objectName: "undoButton"
                            Accessible.role: Accessible.Button
                            Accessible.name: undoLabel.text
                            Accessible.onPressAction: root.pill.undoCancel()
                            anchors.verticalCenter: parent.verticalCenter
                            width: undoLabel.implicitWidth + 20
                            height: undoLabel.implicitHeight + 8
                            radius: height / 2
                            color: root.tint(0.12)
                            PanelText {
                                id: undoLabel
                                anchors.centerIn: parent
                                text: "Undo"
                                size: 11
                                weight: Font.DemiBold
                                color: root.primary
                            }
                            MouseArea {
                                anchors.fill: parent
                                onClicked: root.pill.undoCancel()
                            }
                        }
                        HoverButton {
                            objectName: "closeButton"
                            Accessible.name: "Close"
                            anchors.verticalCenter: parent.verticalCenter
                            size: 18
                            iconSize: 8
                            onClicked: root.pill.dismissUndo()
                        }
                    }
                }
                // Inset 2 from the sides, and further where a rounded corner curves in, so that
                // the bar never leaves the pill.
                Item {
                    id: undoArea
                    readonly property int inset: Math.max(2, root.pill.insetInsideCorner(cancelled.radius, 2))
                    objectName: "undoArea"
                    x: inset
                    width: parent.width - 2 * inset
                    height: 2
                    anchors.bottom: parent.bottom
                    anchors.bottomMargin: 2
                    Rectangle {
                        objectName: "undoBar"
                        height: 2
                        width: root.pill.undoBarWidth(undoArea.width, root.hud.undoProgress)
                        color: root.tint(0.8)
                        Behavior on width { NumberAnimation { duration: 100 } }
                    }
                }
            }
        }
    }

    Component {
        id: donePill
        Item {
            PillSurface {
                objectName: "donePill"
                anchors.centerIn: parent
                width: 48
                height: 28
                cornerRadius: height / 2
                outlineOpacity: 0.08
                shadowStrength: 0.12
                Rectangle {
                    objectName: "doneDot"
                    visible: root.pill.showsDoneDot
                    anchors.centerIn: parent
                    width: 6
                    height: 6
                    radius: 3
                    color: root.tint(0.4)
                }
            }
        }
    }

    Component {
        id: transcribingPill
        Item {
            PillSurface {
                objectName: "transcribingPill"
                anchors.centerIn: parent
                width: 32
                height: 32
                cornerRadius: 16
                Spinner {
                    anchors.centerIn: parent
                    size: 22
                }
            }
        }
    }

    Component {
        id: combinedPill
        Item {
            PillSurface {
                objectName: "combinedPill"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                width: combinedRow.implicitWidth + 20
                height: 32
                cornerRadius: height / 2
                Row {
                    id: combinedRow
                    anchors.centerIn: parent
                    spacing: 8
                    PlayerControls {
                        anchors.verticalCenter: parent.verticalCenter
                        model: root.pill
                        panel: root.panel
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 1
                        height: 20
                        color: root.tint(0.15)
                    }
                    DictationRecordingContentView {
                        anchors.verticalCenter: parent.verticalCenter
                        level: root.pill.audioLevel
                        completeLabel: root.pill.completeLabel
                        onCancel: root.pill.cancelDictation()
                        onComplete: root.pill.completeDictation()
                    }
                }
            }
        }
    }

    Component {
        id: recordingPill
        Item {
            SilenceWarningView {
                id: bubble
                objectName: "silenceWarning"
                anchors.horizontalCenter: parent.horizontalCenter
                maximumWidth: parent.width
                titleText: root.pill.silenceTitle
                hintText: root.pill.silenceHint
                readonly property real restingY: recording.y - 8 - height
                // How far the bubble has risen into place and faded in.
                property real appearance: root.pill.showSilenceWarning ? 1 : 0
                Behavior on appearance { NumberAnimation { duration: 200; easing.type: Easing.OutQuad } }
                y: restingY + 12 * (1 - appearance)
                fade: Math.min(appearance, root.pillFade)
                visible: appearance > 0
            }
            PillSurface {
                id: recording
                objectName: "recordingPill"
                anchors.horizontalCenter: parent.horizontalCenter
                anchors.bottom: parent.bottom
                width: recordingRow.implicitWidth + 20
                height: 32
                cornerRadius: height / 2
                outlineOpacity: 0.08
                shadowBlur: 4
                shadowStrength: 0.12
                DictationRecordingContentView {
                    id: recordingRow
                    anchors.centerIn: parent
                    level: root.pill.audioLevel
                    completeLabel: root.pill.completeLabel
                    onCancel: root.pill.cancelDictation()
                    onComplete: root.pill.completeDictation()
                }
            }
        }
    }
}
