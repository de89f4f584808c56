import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Kelvora

// The account page. The onboarding shows only to a signed-in user, so the page passes on as soon
// as it becomes current with the user signed in, or when the sign-in completes while it shows.
Item {
    id: step
    objectName: "accountStep"

    required property OnboardingViewModel onboarding
    property AuthService auth: null
    property bool isCurrent: false

    function passIfSignedIn() {
        if (isCurrent && auth && auth.isLoggedIn)
            onboarding.nextStep();
    }

    onIsCurrentChanged: passIfSignedIn()

    Connections {
        target: step.auth
        function onIsLoggedInChanged() { step.passIfSignedIn(); }
    }

    StepHeader {
        anchors.centerIn: parent
        width: parent.width - 64
        symbol: "person.circle.fill"
        symbolSize: 48
        title: qsTr("Create your account")
        subtitle: qsTr("We'll send you a magic link.\nNo password needed.")
    }
}
