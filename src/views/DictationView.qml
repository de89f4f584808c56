import QtQuick
import QtQuick.Controls
import QtQuick.Controls.impl
import QtQuick.Layouts
import Kelvora

// The Dictation page: the statistics of the shown dictations, then the history or the
// vocabulary, as the segmented control says. A pane is built afresh each time it is chosen.
Rectangle {
    id: page
    objectName: "dictationView"

    required property DictationStore store
    required property AppSettings settings

    color: Theme.textBackground

    DictationViewModel {
        id: viewModel
        objectName: "dictationViewModel"
    }

    DictationStatsHeaderModel {
        id: stats
        store: page.store
    }

    // One statistic: its symbol in a tinted circle, the value over its label.
    component StatItem: RowLayout {
        id: stat
        required property var modelData
        spacing: 12

        Rectangle {
            Layout.preferredWidth: 30
            Layout.preferredHeight: 30
            radius: 15
            color: Qt.rgba(Theme.accent.r, Theme.accent.g, Theme.accent.b, 0.1)
            IconImage {
                anchors.centerIn: parent
                source: IconTable.source(stat.modelData.icon)
                sourceSize: Qt.size(Theme.title2.pixelSize, Theme.title2.pixelSize)
                color: Theme.accent
            }
        }
        ColumnLayout {
            spacing: 2
            Text {
                objectName: "statValue_" + stat.modelData.label
                text: stat.modelData.value
                font.pixelSize: Theme.title3.pixelSize
                font.bold: true
                color: Theme.label
            }
            Text {
                text: stat.modelData.label
                font: Theme.caption
                color: Theme.secondaryLabel
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Rectangle {
            objectName: "statsHeader"
            Layout.fillWidth: true
            Layout.preferredHeight: statsRow.implicitHeight + 32
            color: Theme.textBackground

            RowLayout {
                id: statsRow
                anchors.fill: parent
                anchors.margins: 16
                spacing: 40
                Repeater {
                    model: stats.statItems
                    delegate: StatItem {}
                }
                Item {
                    Layout.fillWidth: true
                }
            }
            Rectangle {
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.bottom: parent.bottom
                height: 1
                color: Qt.rgba(Theme.label.r, Theme.label.g, Theme.label.b, 0.1)
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 16

            SegmentedControl {
                objectName: "subTabBar"
                titles: viewModel.subTabTitles
                segmentNamePrefix: "subTab_"
                currentIndex: viewModel.selectedSubTab
                onActivated: index => viewModel.selectedSubTab = index
            }
            Item {
                Layout.fillWidth: true
            }
        }

        Loader {
            objectName: "subTabPane"
            Layout.fillWidth: true
            Layout.fillHeight: true
            sourceComponent: viewModel.selectedSubTab === DictationViewModel.History ? historyPane : vocabularyPane
        }
    }

    Component {
        id: historyPane
        DictationHistoryView {
            store: page.store
        }
    }

    Component {
        id: vocabularyPane
        VocabularyView {
            settings: page.settings
        }
    }
}
