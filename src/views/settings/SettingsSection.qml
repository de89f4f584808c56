import QtQuick
import QtQuick.Layouts
import Kelvora

// A titled group of a settings page: the title as given, then the content below it.
ColumnLayout {
    id: section

    property string title
    default property alias content: body.data

    spacing: 12

    Heading {
        text: section.title
        font: Theme.headline
        textFormat: Text.PlainText
    }
    ColumnLayout {
        id: body
        Layout.fillWidth: true
        spacing: 0
    }
}
