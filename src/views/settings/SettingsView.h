#pragma once

#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QVariantList>
#include <array>
#include <utility>

#include "models/RawValue.h"

// The settings screen: which tab's page shows. A new screen starts on General; the tab changes
// only by a click on its row.
class SettingsView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(SettingsViewModel)
    Q_PROPERTY(SettingsTab selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    // The header's title: the selected tab's title.
    Q_PROPERTY(QString title READ title NOTIFY selectedTabChanged)
    // The rows of the tab column, in order: {"tab", "title", "symbol"}.
    Q_PROPERTY(QVariantList tabs READ tabs CONSTANT)

public:
    enum class SettingsTab { General, System, Privacy, Account, Support };
    Q_ENUM(SettingsTab)

    using QObject::QObject;

    SettingsTab selectedTab() const { return m_selectedTab; }
    void setSelectedTab(SettingsTab tab);
    QString title() const;
    QVariantList tabs() const;

    static QString symbol(SettingsTab tab);

signals:
    void selectedTabChanged();

private:
    SettingsTab m_selectedTab = SettingsTab::General;
};

// A tab's title is its raw value.
template <>
struct RawValues<SettingsView::SettingsTab> {
    static constexpr std::array table{
        std::pair{SettingsView::SettingsTab::General, "General"},
        std::pair{SettingsView::SettingsTab::System, "System"},
        std::pair{SettingsView::SettingsTab::Privacy, "Data & Privacy"},
        std::pair{SettingsView::SettingsTab::Account, "Your account"},
        std::pair{SettingsView::SettingsTab::Support, "Support"},
    };
};
