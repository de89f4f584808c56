#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QStringList>
#include <array>
#include <utility>

#include "models/RawValue.h"

// The Dictation page: which of its two panes shows. The choice starts at the history and lasts
// as long as the page.
class DictationView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DictationViewModel)
    Q_PROPERTY(DictationSubTab selectedSubTab READ selectedSubTab WRITE setSelectedSubTab NOTIFY selectedSubTabChanged)
    // The segments' labels, in the order of DictationSubTab.
    Q_PROPERTY(QStringList subTabTitles READ subTabTitles CONSTANT)

public:
    enum class DictationSubTab { History, Vocabulary };
    Q_ENUM(DictationSubTab)

    using QObject::QObject;

    DictationSubTab selectedSubTab() const { return m_selectedSubTab; }
    void setSelectedSubTab(DictationSubTab tab);
    QStringList subTabTitles() const;

signals:
    void selectedSubTabChanged();

private:
    DictationSubTab m_selectedSubTab = DictationSubTab::History;
};

// The stored names are also the segments' labels.
template <>
struct RawValues<DictationView::DictationSubTab> {
    static constexpr std::array table{
        std::pair{DictationView::DictationSubTab::History, "History"},
        std::pair{DictationView::DictationSubTab::Vocabulary, "Vocabulary"},
    };
};
