import QtQuick
import QtQuick.Controls.impl
import QtQuick.Templates as T
import Kelvora

// A pop-up button: the chosen entry on a button face with a chevron; its list opens
// in the menu colours.
T.ComboBox {
    id: control

    // The face and text of the closed box; a surface with colours of its own hands in its own.
    property color faceColor: Theme.controlFill
    property color inkColor: Theme.label

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding,
                             implicitIndicatorHeight + topPadding + bottomPadding)

    padding: 4
    leftPadding: 10
    rightPadding: 10 + (indicator ? indicator.width + spacing : 0)
    spacing: 6
    font: Theme.body
    opacity: enabled ? 1 : Theme.disabledOpacity

    delegate: ItemDelegate {
        width: ListView.view.width
        text: control.textRole ? (Array.isArray(control.model) ? modelData[control.textRole] : model[control.textRole]) : modelData
        font.weight: control.currentIndex === index ? Font.DemiBold : Font.Normal
        highlighted: control.highlightedIndex === index
        hoverEnabled: control.hoverEnabled
    }

    indicator: ColorImage {
        x: control.width - width - 8
        y: control.topPadding + (control.availableHeight - height) / 2
        source: IconTable.source("chevron.down")
        sourceSize: Qt.size(12, 12)
        color: control.inkColor
        opacity: 0.6
    }

    contentItem: T.TextField {
        // A screen reader reads the shown value under the box's own name.
        Accessible.name: control.Accessible.name
        text: control.editable ? control.editText : control.displayText
        enabled: control.editable
        autoScroll: control.editable
        readOnly: control.down
        inputMethodHints: control.inputMethodHints
        validator: control.validator
        selectByMouse: control.selectTextByMouse
        font: control.font
        color: control.inkColor
        selectionColor: Theme.prominentFill
        selectedTextColor: "white"
        verticalAlignment: Text.AlignVCenter
    }

    background: Rectangle {
        implicitWidth: 140
        implicitHeight: 28
        radius: 6
        color: control.down ? Qt.darker(control.faceColor, Theme.isDark ? 0.8 : 1.12) : control.faceColor
        border.width: control.visualFocus ? 2 : 1
        border.color: control.visualFocus ? Theme.accent : Theme.controlBorder
    }

    popup: T.Popup {
        y: control.height + 2
        width: control.width
        height: Math.min(contentItem.implicitHeight + topPadding + bottomPadding,
                         control.Window.height - topMargin - bottomMargin)
        topMargin: 6
        bottomMargin: 6
        padding: 4

        contentItem: ListView {
            clip: true
            implicitHeight: contentHeight
            model: control.delegateModel
            currentIndex: control.highlightedIndex
            highlightMoveDuration: 0
            T.ScrollBar.vertical: ScrollBar {}
        }

        background: Rectangle {
            radius: 6
            color: Theme.menuBackground
            border.width: 1
            border.color: Theme.controlBorder
        }
    }

    FocusRing {}
}
