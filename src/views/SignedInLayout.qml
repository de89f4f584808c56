import QtQuick
import Kelvora

// The signed-in window's content: the layout with its pages, and the read-aloud player over it.
// The main view loads it from its file once someone has signed in, so that the sign-in screen
// builds none of its types.
Item {
    id: signedIn
    objectName: "mainLayout"

    required property AuthService auth
    required property AppSettings settings
    required property DictationStore dictationStore
    required property MainViewModel root
    property ContentStore contentStore: null
    property InstantTTSService readAloud: null
    property APIService api: null

    AppLayout {
        anchors.fill: parent
        auth: signedIn.auth
        settings: signedIn.settings
        dictationStore: signedIn.dictationStore
        contentStore: signedIn.contentStore
        readAloud: signedIn.readAloud
        api: signedIn.api
        root: signedIn.root
        onOpenSettings: signedIn.root.showingSettings = true
    }
    InstantPlayerView {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 8
        tts: signedIn.readAloud
    }
}
