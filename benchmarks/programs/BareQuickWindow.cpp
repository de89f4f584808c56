// The yardstick of the start-up and memory benchmarks: a bare Qt Quick Controls window the size of
// the main window, with a title, a field and a button, as the sign-in screen has. It loads nothing
// of Kelvora, so what Kelvora costs beyond Qt itself shows beside it.
#include <QGuiApplication>
#include <QQmlApplicationEngine>

namespace {

const char* const window = R"(
import QtQuick
import QtQuick.Controls
import QtQuick.Layouts

ApplicationWindow {
    title: "Bare"
    width: 1200
    height: 800
    visible: true

    ColumnLayout {
        anchors.centerIn: parent
        width: 320
        spacing: 12
        Label { text: "Sign in"; font.pixelSize: 22 }
        TextField { Layout.fillWidth: true; placeholderText: "you@example.com" }
        Button { Layout.fillWidth: true; text: "Continue" }
    }
}
)";

} // namespace

int main(int argc, char** argv)
{
    QGuiApplication application(argc, argv);
    QQmlApplicationEngine engine;
    engine.loadData(window);
    if (engine.rootObjects().isEmpty())
        return 1;
    return application.exec();
}
