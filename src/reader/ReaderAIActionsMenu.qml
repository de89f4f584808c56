import QtQuick
import QtQuick.Controls
import Kelvora

// The reader's AI actions: the text to ChatGPT or Claude, onto the clipboard, or a summary.
Menu {
    id: menu
    objectName: "aiActionsMenu"
    // What a screen reader calls the menu; a menu that pops up shows no title.
    title: qsTr("AI Actions")

    property ReaderAIActions actions: null

    MenuItem {
        objectName: "openInChatGPT"
        text: qsTr("Open in ChatGPT")
        icon.source: IconTable.source("arrow.up.right.square")
        onTriggered: menu.actions.openInChatGPT()
    }
    MenuItem {
        objectName: "openInClaude"
        text: qsTr("Open in Claude")
        icon.source: IconTable.source("arrow.up.right.square")
        onTriggered: menu.actions.openInClaude()
    }
    MenuSeparator {}
    MenuItem {
        objectName: "copyForAI"
        text: qsTr("Copy for AI")
        icon.source: IconTable.source("doc.on.doc")
        onTriggered: menu.actions.copyForAI()
    }
    MenuItem {
        objectName: "summarizeWithAI"
        text: qsTr("Summarize")
        icon.source: IconTable.source("text.alignleft")
        onTriggered: menu.actions.summarizeWithAI()
    }
}
