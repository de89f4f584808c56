import QtQuick
import Kelvora

// The round "xmark" button in a sheet's header.
SheetHeaderButton {
    symbol: "xmark"
    symbolColor: Theme.secondaryLabel
    Accessible.name: "Close"
}
