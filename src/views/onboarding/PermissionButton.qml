import QtQuick
import QtQuick.Layouts
import Kelvora

// The large button that asks for a permission; once granted it turns green, reads "Enabled" and
// takes no clicks.
ProminentButton {
    property int status: OnboardingViewModel.Unknown
    readonly property bool isGranted: status === OnboardingViewModel.Granted
    property string title

    Layout.minimumWidth: 180
    enabled: !isGranted
    tint: Theme.accent
    disabledTint: Theme.green
    disabledTextColor: "white"
    symbol: isGranted ? "checkmark.circle.fill" : "lock.open.fill"
    text: isGranted ? qsTr("Enabled") : title
}
