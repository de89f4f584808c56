#pragma once

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariant>
#include <optional>

#include "models/AppSettings.h"
#include "services/ContentStore.h"
#include "services/DictationStore.h"
#include "services/InstantTTSService.h"
#include "views/DictationHistoryRow.h"
#include "views/LibraryPreviewRow.h"
#include "views/ObjectListModel.h"
#include "views/TimeTextRefresh.h"

class FileRevealer;
class Pasteboard;
class UrlOpener;

// The Home page: the greeting, the Dictate card's badge and the three latest dictations and
// reads. Any publish of the observed services rebuilds it; rows are kept per item id, so a
// row whose item did not change is neither rebuilt nor reset (its copied mark, its expansion),
// though its time is read again. While on screen it is also rebuilt once a minute, so that
// "Just now" ages and the greeting follows the hour.
class HomeView : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(HomeViewModel)
    Q_PROPERTY(DictationStore* dictationStore READ dictationStore WRITE setDictationStore NOTIFY servicesChanged)
    Q_PROPERTY(ContentStore* contentStore READ contentStore WRITE setContentStore NOTIFY servicesChanged)
    Q_PROPERTY(InstantTTSService* instantTTS READ instantTTS WRITE setInstantTTS NOTIFY servicesChanged)
    Q_PROPERTY(AppSettings* settings READ settings WRITE setSettings NOTIFY servicesChanged)
    Q_PROPERTY(QString greeting READ greeting NOTIFY rebuilt)
    Q_PROPERTY(bool hasHandsFreeShortcut READ hasHandsFreeShortcut NOTIFY rebuilt)
    Q_PROPERTY(QString handsFreeShortcutLabel READ handsFreeShortcutLabelOrEmpty NOTIFY rebuilt)
    Q_PROPERTY(QString listenShortcutLabel READ listenShortcutLabel CONSTANT)
    Q_PROPERTY(QList<QObject*> recentDictations READ recentDictations NOTIFY recentDictationsChanged)
    Q_PROPERTY(QList<QObject*> recentReads READ recentReads NOTIFY recentReadsChanged)
    // The same rows for the page's lists, changed step by step so a kept row keeps its view.
    Q_PROPERTY(QAbstractItemModel* dictationRowModel READ dictationRowModel CONSTANT)
    Q_PROPERTY(QAbstractItemModel* readRowModel READ readRowModel CONSTANT)
    Q_PROPERTY(bool showsEmptyState READ showsEmptyState NOTIFY rebuilt)
    Q_PROPERTY(bool onScreen READ isOnScreen WRITE setOnScreen NOTIFY onScreenChanged)

public:
    static constexpr int recentCount = 3;

    // For the QML page: copy, reveal and open use the desktop's.
    explicit HomeView(QObject* parent = nullptr);
    HomeView(Pasteboard& pasteboard, FileRevealer& revealer, UrlOpener& urlOpener, QObject* parent = nullptr);

    // "Good morning" (0-11), "Good afternoon" (12-16), "Good evening" (17-23).
    static QString greeting(int hour);
    // The first hands-free binding's keys as the user sees them, or nothing without one.
    static std::optional<QString> handsFreeShortcutLabel(const QList<CustomKeyboardShortcut>& shortcuts);

    DictationStore* dictationStore() const { return m_dictationStore; }
    void setDictationStore(DictationStore* store);
    ContentStore* contentStore() const { return m_contentStore; }
    void setContentStore(ContentStore* store);
    InstantTTSService* instantTTS() const { return m_instantTTS; }
    void setInstantTTS(InstantTTSService* service);
    AppSettings* settings() const { return m_settings; }
    void setSettings(AppSettings* settings);

    QString greeting() const { return m_greeting; }
    bool hasHandsFreeShortcut() const { return m_handsFreeLabel.has_value(); }
    QString handsFreeShortcutLabelOrEmpty() const { return m_handsFreeLabel.value_or(QString()); }
    static QString listenShortcutLabel() { return QStringLiteral("Super+Shift+E"); }
    QList<QObject*> recentDictations() const { return m_recentDictations; }
    QList<QObject*> recentReads() const { return m_recentReads; }
    QAbstractItemModel* dictationRowModel() { return &m_dictationRowModel; }
    QAbstractItemModel* readRowModel() { return &m_readRowModel; }
    bool showsEmptyState() const { return m_recentDictations.isEmpty() && m_recentReads.isEmpty(); }
    bool isOnScreen() const { return m_timeRefresh.isOnScreen(); }
    void setOnScreen(bool onScreen);

    // The item a reading row stands for, for the layout's preview.
    Q_INVOKABLE static QVariant itemOf(LibraryPreviewRow* row);
    // The clock reading the rows' ages are told against, for the preview of one of them.
    Q_INVOKABLE QDateTime timeReading() const { return m_timeRefresh.reading(); }
    // Recomputes the greeting and the badge and brings the rows up to date.
    Q_INVOKABLE void rebuild();

signals:
    void servicesChanged();
    void onScreenChanged();
    void rebuilt();
    void recentDictationsChanged();
    void recentReadsChanged();

private:
    void observe(QObject* service);
    QList<QObject*> dictationRows();
    QList<QObject*> readRows();
    void refreshTimeTexts();

    Pasteboard& m_pasteboard;
    FileRevealer& m_revealer;
    UrlOpener& m_urlOpener;
    QPointer<DictationStore> m_dictationStore;
    QPointer<ContentStore> m_contentStore;
    QPointer<InstantTTSService> m_instantTTS;
    QPointer<AppSettings> m_settings;
    QString m_greeting;
    std::optional<QString> m_handsFreeLabel;
    QHash<QUuid, DictationHistoryRow*> m_dictationRows;
    QHash<QString, LibraryPreviewRow*> m_readRows;
    QList<QObject*> m_recentDictations;
    QList<QObject*> m_recentReads;
    ObjectListModel m_dictationRowModel;
    ObjectListModel m_readRowModel;
    TimeTextRefresh m_timeRefresh;
};
