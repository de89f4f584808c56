#pragma once

#include <QList>
#include <QObject>
#include <QQmlEngine>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <exception>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/ContentItem.h"
#include "models/DigestStyle.h"

class ContentStore;
class DigestService;
class Scheduler;

// The custom digest sheet: a name, a style and a hand-picked set of the library's items, found
// through a topic filter. Create asks the digest service for one digest of the chosen items; the
// sheet closes on success and shows the error otherwise. A generation outlives the sheet: it goes
// on after Cancel and touches the sheet only while the sheet still exists.
class CreateDigestSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CreateDigestSheetModel)
    QML_UNCREATABLE("made by the Digests page")
    Q_PROPERTY(QString digestName READ digestName WRITE setDigestName NOTIFY digestNameChanged)
    Q_PROPERTY(int selectedStyle READ selectedStyleIndex WRITE setSelectedStyleIndex NOTIFY selectedStyleChanged)
    Q_PROPERTY(QStringList selectedItems READ selectedItemList NOTIFY selectedItemsChanged)
    Q_PROPERTY(QString selectionHeader READ selectionHeader NOTIFY selectedItemsChanged)
    // "" while no topic is chosen.
    Q_PROPERTY(QString filterTag READ filterTagOrEmpty NOTIFY filterTagChanged)
    Q_PROPERTY(QStringList chips READ chips CONSTANT)
    // The rows shown: each entry's "id", "title" and "tagsText" ("" for an item without tags).
    Q_PROPERTY(QVariantList rows READ rows NOTIFY filterTagChanged)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY isCreatingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageOrEmpty NOTIFY errorMessageChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY canCreateChanged)
    // Each style's "title", "description" and "icon", in the order of DigestStyle.
    Q_PROPERTY(QVariantList styles READ styles CONSTANT)

public:
    static constexpr qsizetype preselectedCount = 5;
    static constexpr qsizetype maxChips = 10;
    static constexpr qsizetype maxRows = 20;

    CreateDigestSheet(QList<ContentItem> items, DigestService& digests, const ContentStore& store,
                      Scheduler& scheduler, QObject* parent = nullptr);

    static QVariantList styles();

    const QList<ContentItem>& items() const { return m_items; }
    QString digestName() const { return m_digestName; }
    void setDigestName(const QString& name);
    DigestStyle selectedStyle() const { return m_selectedStyle; }
    void setSelectedStyle(DigestStyle style);
    int selectedStyleIndex() const { return int(m_selectedStyle); }
    void setSelectedStyleIndex(int index);
    const QSet<QString>& selectedItems() const { return m_selectedItems; }
    QStringList selectedItemList() const { return {m_selectedItems.begin(), m_selectedItems.end()}; }
    QString selectionHeader() const;
    const std::optional<QString>& filterTag() const { return m_filterTag; }
    QString filterTagOrEmpty() const { return m_filterTag.value_or(QString()); }
    bool isCreating() const { return m_isCreating; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    QString errorMessageOrEmpty() const { return m_errorMessage.value_or(QString()); }
    bool canCreate() const { return !m_selectedItems.isEmpty() && !m_isCreating; }

    // Every tag of the items, most used first (equal counts in no set order).
    QStringList availableTags() const { return m_availableTags; }
    QStringList chips() const { return m_availableTags.mid(0, maxChips); }
    // The items carrying the chosen topic exactly (letter case counts), or all of them.
    QList<ContentItem> filteredItems() const;
    QVariantList rows() const;
    // The chosen items in the order of `items`, those the filter hides included.
    QList<ContentItem> chosenItems() const;

    // Each time the sheet comes on screen: the first five items chosen and a dated name.
    Q_INVOKABLE void appear();
    Q_INVOKABLE void toggle(const QString& id);
    Q_INVOKABLE void chooseTag(const QString& tag);
    Q_INVOKABLE void chooseAll();
    Q_INVOKABLE void create();

signals:
    void digestNameChanged();
    void selectedStyleChanged();
    void selectedItemsChanged();
    void filterTagChanged();
    void isCreatingChanged();
    void errorMessageChanged();
    void canCreateChanged();
    // The generation succeeded: the sheet closes.
    void dismissRequested();

private:
    QCoro::Task<> generate(QString name, QList<ContentItem> chosen, DigestStyle style);
    void setFilterTag(const std::optional<QString>& tag);
    void setSelectedItems(QSet<QString> ids);
    void setIsCreating(bool creating);
    void setErrorMessage(const std::optional<QString>& message);

    QList<ContentItem> m_items;
    DigestService& m_digests;
    const ContentStore& m_store;
    Scheduler& m_scheduler;
    QStringList m_availableTags;
    QString m_digestName;
    DigestStyle m_selectedStyle = DigestStyle::Summary;
    QSet<QString> m_selectedItems;
    std::optional<QString> m_filterTag;
    bool m_isCreating = false;
    std::optional<QString> m_errorMessage;
};
