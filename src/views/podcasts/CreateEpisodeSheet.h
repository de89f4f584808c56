#pragma once

#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QSet>
#include <QStringList>
#include <QVariantList>
#include <optional>
#include <qcoro/qcorotask.h>

#include "services/APIService.h"
#include "services/ContentStore.h"
#include "models/ContentItem.h"

class EpisodesView;

// The sheet that makes an episode from a title and ticked library items. It offers what the
// store holds, less episodes and podcasts, and hands the created episode to the page, which lists
// it first and closes the sheet. A create that ends after the sheet closed still reaches the page.
class CreateEpisodeSheet : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(CreateEpisodeSheetModel)
    QML_UNCREATABLE("Made by the Podcasts page")
    Q_PROPERTY(QString title READ title WRITE setTitle NOTIFY titleChanged)
    Q_PROPERTY(QStringList selectedIds READ selectedIdList NOTIFY selectionChanged)
    Q_PROPERTY(bool isCreating READ isCreating NOTIFY isCreatingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageOrEmpty NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    // Each offered item as {id, title, wordsText ("" without a count)}.
    Q_PROPERTY(QVariantList availableRows READ availableRows NOTIFY contentChanged)
    Q_PROPERTY(bool showsSpinner READ showsSpinner NOTIFY contentChanged)
    Q_PROPERTY(bool canCreate READ canCreate NOTIFY formChanged)
    Q_PROPERTY(QString countText READ countText NOTIFY selectionChanged)
    Q_PROPERTY(QString hint READ hint NOTIFY formChanged)

public:
    CreateEpisodeSheet(EpisodesView* page, ContentStore* store, APIService* api, QObject* parent = nullptr);

    QString title() const { return m_title; }
    void setTitle(const QString& title);
    const QSet<QString>& selectedIds() const { return m_selectedIds; }
    QStringList selectedIdList() const { return m_selectedIds.values(); }
    bool isCreating() const { return m_isCreating; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    QString errorMessageOrEmpty() const { return m_errorMessage.value_or(QString()); }
    bool hasError() const { return m_errorMessage.has_value(); }

    // The store's items that are not themselves episodes or podcasts, in the store's order.
    QList<ContentItem> availableContent() const;
    QVariantList availableRows() const;
    // Only while the store's first page is on its way and nothing can be offered yet.
    bool showsSpinner() const;
    bool canCreate() const;
    // "<n> items selected", the same wording for every n.
    QString countText() const;
    // What is still missing, "" when nothing is.
    QString hint() const;
    static QString hint(bool titleEmpty, bool selectionEmpty);

    // Logs how much the sheet offers.
    Q_INVOKABLE void appear() const;
    Q_INVOKABLE void toggleSelection(const QString& id);
    void toggleSelection(const ContentItem& item);
    Q_INVOKABLE void createTapped();
    QCoro::Task<> submit();

signals:
    void titleChanged();
    void selectionChanged();
    void isCreatingChanged();
    void errorMessageChanged();
    void contentChanged();
    void formChanged();

private:
    void setCreating(bool creating);

    QPointer<EpisodesView> m_page;
    QPointer<ContentStore> m_store;
    QPointer<APIService> m_api;
    QString m_title;
    QSet<QString> m_selectedIds;
    bool m_isCreating = false;
    std::optional<QString> m_errorMessage;
};
