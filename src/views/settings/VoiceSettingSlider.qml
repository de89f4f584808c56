import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// A labelled percentage slider. The page writes on `moved` only, so showing it rewrites nothing.
ColumnLayout {
    id: control

    property string title
    property double value
    property string valueText
    property string description
    property string lowLabel
    property string highLabel
    property alias slider: slider

    signal moved(double sliderValue)

    spacing: 6

    RowLayout {
        Layout.fillWidth: true
        Text {
            text: control.title
            font.pixelSize: 14
            font.weight: Font.Medium
            color: Theme.label
        }
        Item { Layout.fillWidth: true }
        Text {
            objectName: "valueText"
            text: control.valueText
            font.pixelSize: 13
            color: Theme.secondaryLabel
        }
    }
    Slider {
        id: slider
        Accessible.name: control.title
        Layout.fillWidth: true
        from: 0
        to: 1
        stepSize: 0.05
        snapMode: Slider.SnapAlways
        value: control.value
        onMoved: control.moved(value)
    }
    RowLayout {
        Layout.fillWidth: true
        Text {
            text: control.lowLabel
            font: Theme.caption2
            color: Theme.secondaryLabel
        }
        Item { Layout.fillWidth: true }
        Text {
            text: control.highLabel
            font: Theme.caption2
            color: Theme.secondaryLabel
        }
    }
    Text {
        Layout.fillWidth: true
        Layout.topMargin: 2
        text: control.description
        wrapMode: Text.Wrap
        font: Theme.caption
        color: Theme.secondaryLabel
    }
}
