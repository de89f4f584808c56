import QtQuick
import QtQuick.Templates as T
import Kelvora

// A thin overlay bar, present only where the content is larger than its view: nothing shows
// where nothing scrolls, even when a view asks for its bar to be always on.
T.ScrollBar {
    id: control

    implicitWidth: Math.max(implicitBackgroundWidth + leftInset + rightInset,
                            implicitContentWidth + leftPadding + rightPadding)
    implicitHeight: Math.max(implicitBackgroundHeight + topInset + bottomInset,
                             implicitContentHeight + topPadding + bottomPadding)

    // Said with its role: "Vertical scroll bar".
    Accessible.name: orientation === Qt.Vertical ? "Vertical" : "Horizontal"

    padding: 2
    visible: control.policy !== T.ScrollBar.AlwaysOff && control.size < 1.0
    minimumSize: orientation === Qt.Horizontal ? height / width : width / height

    contentItem: Rectangle {
        implicitWidth: control.interactive ? 7 : 3
        implicitHeight: control.interactive ? 7 : 3
        radius: width / 2
        color: Theme.secondaryLabel
        opacity: 0.0

        states: State {
            name: "active"
            when: control.size < 1.0 && (control.policy === T.ScrollBar.AlwaysOn || control.active)
            PropertyChanges { control.contentItem.opacity: control.pressed ? 0.9 : 0.6 }
        }

        transitions: Transition {
            from: "active"
            SequentialAnimation {
                PauseAnimation { duration: 450 }
                NumberAnimation { target: control.contentItem; duration: 200; property: "opacity"; to: 0.0 }
            }
        }
    }
}
