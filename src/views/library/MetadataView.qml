import QtQuick
import Kelvora

// A row's facts: its listened type, word count and age, each only when known.
Row {
    id: metadata

    property string typeLabel
    property string typeSymbol
    property string wordCount
    property string date

    spacing: 8

    LibrarySymbolLabel {
        visible: metadata.typeLabel !== ""
        symbol: metadata.typeSymbol
        text: metadata.typeLabel
        color: Theme.green
        font: Theme.caption2
        symbolSize: 10
    }
    LibrarySymbolLabel {
        visible: metadata.wordCount !== ""
        symbol: "text.word.spacing"
        text: metadata.wordCount
        font: Theme.caption2
        symbolSize: 10
    }
    LibrarySymbolLabel {
        objectName: "rowDate"
        visible: metadata.date !== ""
        symbol: "clock"
        text: metadata.date
        font: Theme.caption2
        symbolSize: 10
    }
}
