import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The reading settings card in the reader's bottom-right corner over a dimmed reader. Every
// control stores its value the moment it changes; a click beside the card closes it.
Item {
    id: host
    objectName: "settingsHost"

    required property FocusReaderViewModel view
    // Where the keys go when the panel opens from the keyboard.
    readonly property Item firstControl: smaller
    // The card keeps above the footer, so the theme dots show the theme it sets.
    property real footerHeight: 0

    // What a change made, said as it is made: a screen reader speaks a notification as it comes
    // into sight (a changed name or description of the control that has the keys is not said).
    // Shown anew for each change, so that a value said before is said again.
    function say(words) {
        said.say(words)
    }
    function chooseTheme(theme) {
        view.setTheme(theme)
        say(view.themeName(theme))
    }
    HiddenAnnouncement {
        id: said
        objectName: "settingSaid"
    }

    MouseArea {
        objectName: "settingsBackdrop"
        anchors.fill: parent
        // The dimming reaches under the read-aloud bar too, as far as the window goes.
        anchors.bottomMargin: -host.view.coveredBottom
        onClicked: host.view.showSettings = false
        Rectangle {
            anchors.fill: parent
            color: Qt.rgba(0, 0, 0, 0.3)
        }
    }

    component Caption: Text {
        font: Theme.caption
        color: host.view.secondaryTextColor
    }

    // A reading setting's slider, a Tab stop named by its caption. Home and End take it to its
    // ends; like a drag or an arrow, they choose the value that is stored, and the stored value
    // is what it shows.
    component SettingSlider: Slider {
        id: slider
        signal chosen(real value)
        Layout.preferredWidth: 180
        focusPolicy: Qt.TabFocus
        trackColor: palette.mid
        // Without it a drag passes through values between the steps.
        snapMode: Slider.SnapAlways
        onMoved: chosen(value)
        Keys.onPressed: (event) => {
            if (event.modifiers !== Qt.NoModifier || (event.key !== Qt.Key_Home && event.key !== Qt.Key_End))
                return
            event.accepted = true
            slider.chosen(event.key === Qt.Key_Home ? slider.from : slider.to)
        }
    }

    // A soft shadow all round the card.
    Rectangle {
        anchors.fill: card
        anchors.margins: -4
        radius: card.radius + 4
        color: Qt.rgba(0, 0, 0, 0.06)
        Rectangle {
            anchors.fill: parent
            anchors.margins: 2
            radius: parent.radius - 2
            color: Qt.rgba(0, 0, 0, 0.08)
        }
    }

    Rectangle {
        id: card
        objectName: "settingsCard"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 20
        // Over the footer only where the window is too low for the card.
        anchors.bottomMargin: Math.max(20, Math.min(host.footerHeight + 20, host.height - height - 20))
        width: sections.implicitWidth + 40
        height: sections.implicitHeight + 40
        radius: 12
        color: host.view.backgroundColor

        // The card keeps its own clicks, or each one would reach the backdrop and close it.
        MouseArea { anchors.fill: parent }
        Accessible.role: Accessible.Pane
        Accessible.name: qsTr("Reading Settings")

        // The controls take the reader theme's colours, not the desktop's: light buttons on the
        // dark card would glare. The buttons and the font box take their faces from this palette.
        Control {
            x: 20
            y: 20
            padding: 0
            readonly property color ink: host.view.textColor
            readonly property color paper: host.view.backgroundColor
            palette.window: paper
            palette.base: paper
            palette.windowText: ink
            palette.text: ink
            palette.buttonText: ink
            palette.button: Qt.tint(paper, Qt.rgba(ink.r, ink.g, ink.b, 0.08))
            palette.light: Qt.tint(paper, Qt.rgba(ink.r, ink.g, ink.b, 0.12))
            palette.midlight: Qt.tint(paper, Qt.rgba(ink.r, ink.g, ink.b, 0.2))
            palette.mid: Qt.tint(paper, Qt.rgba(ink.r, ink.g, ink.b, 0.35))
            palette.dark: Qt.tint(paper, Qt.rgba(ink.r, ink.g, ink.b, 0.6))
            palette.highlight: Theme.accent
            palette.highlightedText: "white"

            contentItem: ColumnLayout {
                id: sections
                spacing: 20

                ColumnLayout {
                    spacing: 8
                    Caption { objectName: "fontSizeCaption"; text: qsTr("Font Size") }
                    RowLayout {
                        Button {
                            id: smaller
                            objectName: "fontSizeMinus"
                            faceColor: palette.button
                            inkColor: palette.buttonText
                            focusPolicy: Qt.TabFocus
                            Accessible.name: qsTr("Smaller Text")
                            icon.source: IconTable.source("minus")
                            display: AbstractButton.IconOnly
                            onClicked: {
                                host.view.decreaseFontSize()
                                host.say(host.view.fontSizeLabel)
                            }
                        }
                        Text {
                            objectName: "fontSizeValue"
                            Layout.preferredWidth: 50
                            horizontalAlignment: Text.AlignHCenter
                            text: host.view.fontSizeLabel
                            font: Theme.body
                            color: host.view.textColor
                        }
                        Button {
                            objectName: "fontSizePlus"
                            faceColor: palette.button
                            inkColor: palette.buttonText
                            focusPolicy: Qt.TabFocus
                            Accessible.name: qsTr("Larger Text")
                            icon.source: IconTable.source("plus")
                            display: AbstractButton.IconOnly
                            onClicked: {
                                host.view.increaseFontSize()
                                host.say(host.view.fontSizeLabel)
                            }
                        }
                    }
                }

                ColumnLayout {
                    spacing: 8
                    Caption { text: qsTr("Font") }
                    ComboBox {
                        id: picker
                        objectName: "fontPicker"
                        faceColor: palette.button
                        inkColor: palette.buttonText
                        Layout.preferredWidth: 180
                        focusPolicy: Qt.TabFocus
                        Accessible.name: qsTr("Font")
                        model: host.view.fontOptions
                        textRole: "name"
                        valueRole: "fontName"
                        // A stored face that no option names selects no row. The options come after
                        // the binding first runs: it runs again once they are there.
                        currentIndex: count > 0 ? indexOfValue(host.view.fontFamily) : -1
                        displayText: currentIndex >= 0 ? currentText : host.view.fontFamily
                        onActivated: {
                            host.view.chooseFont(currentValue)
                            host.say(displayText)
                        }
                        // A list opened by a click takes the keys, as one opened from the keyboard
                        // does: the arrows move in it and Escape closes the list alone, not the
                        // panel under it. Closed, it gives them back to what had them.
                        property Item keysBefore: null
                        Connections {
                            target: picker.popup
                            function onAboutToShow() {
                                if (picker.activeFocus)
                                    return
                                picker.keysBefore = picker.Window.activeFocusItem
                                picker.forceActiveFocus(Qt.PopupFocusReason)
                            }
                            function onClosed() {
                                const before = picker.keysBefore
                                picker.keysBefore = null
                                if (before && picker.activeFocus)
                                    before.forceActiveFocus()
                            }
                        }
                        delegate: ItemDelegate {
                            required property var modelData
                            required property int index
                            objectName: "fontOption_" + modelData.name
                            width: picker.width
                            highlighted: picker.highlightedIndex === index
                            text: modelData.name
                            font.family: modelData.fontName
                            font.pixelSize: 14
                        }
                    }
                }

                ColumnLayout {
                    spacing: 8
                    Caption { text: qsTr("Line Spacing") }
                    SettingSlider {
                        objectName: "lineSpacingSlider"
                        Accessible.name: qsTr("Line Spacing")
                        from: 1.2
                        to: 2.0
                        stepSize: 0.1
                        value: host.view.lineSpacing
                        onChosen: (value) => host.view.setLineSpacing(value)
                    }
                }

                ColumnLayout {
                    spacing: 8
                    Caption { text: qsTr("Content Width") }
                    SettingSlider {
                        objectName: "contentWidthSlider"
                        Accessible.name: qsTr("Content Width")
                        from: 500
                        to: 900
                        stepSize: 20
                        value: host.view.contentWidth
                        onChosen: (value) => host.view.setContentWidth(value)
                    }
                }

                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: 1
                    color: Qt.rgba(host.view.secondaryTextColor.r, host.view.secondaryTextColor.g,
                                   host.view.secondaryTextColor.b, 0.3)
                }

                ColumnLayout {
                    spacing: 8
                    Caption { objectName: "themeCaption"; text: qsTr("Theme") }
                    Row {
                        spacing: 12
                        Repeater {
                            model: host.view.themes
                            delegate: Column {
                                id: tile
                                required property string modelData
                                spacing: 4
                                Rectangle {
                                    objectName: "themeTile_" + tile.modelData
                                    width: 50
                                    height: 36
                                    radius: 6
                                    color: host.view.themeBackground(tile.modelData)
                                    border.width: 2
                                    border.color: host.view.theme === tile.modelData
                                                  ? Theme.accent : Qt.rgba(Theme.gray.r, Theme.gray.g, Theme.gray.b, 0.3)
                                    ReaderFocusRing { visible: tile.activeFocus }
                                }
                                Text {
                                    objectName: "themeTileLabel_" + tile.modelData
                                    anchors.horizontalCenter: parent.horizontalCenter
                                    text: host.view.themeName(tile.modelData)
                                    font: Theme.caption2
                                    color: host.view.secondaryTextColor
                                }
                                TapHandler {
                                    onTapped: host.chooseTheme(tile.modelData)
                                }
                                activeFocusOnTab: true
                                Keys.onSpacePressed: host.chooseTheme(modelData)
                                Keys.onReturnPressed: host.chooseTheme(modelData)
                                Accessible.role: Accessible.RadioButton
                                Accessible.name: qsTr("%1 theme").arg(host.view.themeName(modelData))
                                Accessible.checkable: true
                                Accessible.checked: host.view.theme === modelData
                                Accessible.onPressAction: host.chooseTheme(modelData)
                            }
                        }
                    }
                }
            }
        }
    }
}
