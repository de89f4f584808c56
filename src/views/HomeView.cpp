/*
 * Gathers the greeting, the shortcut badge and the first few dictations and reads into one page
 * state. The service setters, the signals they connect and the time refresh all lead to rebuild,
 * which recomputes everything from the current services. Rows come from two caches keyed by item
 * id, are compared with the lists shown so that list signals go out only on a difference, and are
 * dropped once they leave the page. The services are held weakly, so one that is gone reads as
 * null and counts as absent.
 */
#include "views/HomeView.h"

#include "foundation/Scheduler.h"
#include "platform/FileRevealer.h"
#include "platform/Pasteboard.h"
#include "platform/UrlOpener.h"

namespace {

// Drops the rows of `rows` whose item is no longer among the recent ones.
template <typename Key, typename Row>
void dropRowsNotIn(QHash<Key, Row*>& rows, const QList<QObject*>& shown)
{
    for (auto it = rows.begin(); it != rows.end();) {
        // A linear search is enough here, as the shown list holds at most recentCount rows.
        if (shown.contains(it.value())) {
            ++it;
            continue;
        }
        it.value()->drop();
        it = rows.erase(it);
    }
}

} // namespace

HomeView::HomeView(QObject* parent) : HomeView(Pasteboard::general(), FileRevealer::shared(), UrlOpener::shared(), parent) {}

HomeView::HomeView(Pasteboard& pasteboard, FileRevealer& revealer, UrlOpener& urlOpener, QObject* parent)
    : QObject(parent), m_pasteboard(pasteboard), m_revealer(revealer), m_urlOpener(urlOpener)
{
    connect(&m_timeRefresh, &TimeTextRefresh::due, this, &HomeView::rebuild);
    // Gives the greeting its value before any service is set; both row lists are still empty.
    rebuild();
}

QString HomeView::greeting(int hour)
{
    if (hour < 12)
        return QStringLiteral("Good morning");
    if (hour < 17)
        return QStringLiteral("Good afternoon");
    return QStringLiteral("Good evening");
}

std::optional<QString> HomeView::handsFreeShortcutLabel(const QList<CustomKeyboardShortcut>& shortcuts)
{
    // The first match in list order wins; later hands-free bindings are ignored.
    for (const CustomKeyboardShortcut& shortcut : shortcuts) {
        if (shortcut.action == ShortcutAction::HandsFree)
            return userLabels(shortcut.keys);
    }
    return std::nullopt;
}

void HomeView::observe(QObject* service)
{
    // QPointer members are already null when destroyed is emitted, so the rebuild finds no store
    // and drops the rows that came from it.
    if (service)
        connect(service, &QObject::destroyed, this, &HomeView::rebuild);
}

void HomeView::setDictationStore(DictationStore* store)
{
    if (store == m_dictationStore)
        return;
    // Also removes the destroyed connection made by observe, so the old store can no longer cause
    // a rebuild.
    if (m_dictationStore)
        disconnect(m_dictationStore, nullptr, this, nullptr);
    m_dictationStore = store;
    if (store)
        connect(store, &DictationStore::itemsChanged, this, &HomeView::rebuild);
    observe(store);
    emit servicesChanged();
    rebuild();
}

void HomeView::setContentStore(ContentStore* store)
{
    if (store == m_contentStore)
        return;
    if (m_contentStore)
        disconnect(m_contentStore, nullptr, this, nullptr);
    m_contentStore = store;
    if (store) {
        connect(store, &ContentStore::contentChanged, this, &HomeView::rebuild);
        connect(store, &ContentStore::loadingChanged, this, &HomeView::rebuild);
    }
    observe(store);
    emit servicesChanged();
    rebuild();
}

void HomeView::setInstantTTS(InstantTTSService* service)
{
    if (service == m_instantTTS)
        return;
    if (m_instantTTS)
        disconnect(m_instantTTS, nullptr, this, nullptr);
    m_instantTTS = service;
    // Nothing here shows the read-aloud state; its publishes only redraw the page.
    if (service) {
        connect(service, &InstantTTSService::isSpeakingChanged, this, &HomeView::rebuild);
        connect(service, &InstantTTSService::isLoadingChanged, this, &HomeView::rebuild);
        connect(service, &InstantTTSService::errorChanged, this, &HomeView::rebuild);
    }
    emit servicesChanged();
    rebuild();
}

void HomeView::setSettings(AppSettings* settings)
{
    if (settings == m_settings)
        return;
    m_settings = settings;
    emit servicesChanged();
    // The badge is worked out inside rebuild, so the new settings show only after it has run.
    rebuild();
}

void HomeView::setOnScreen(bool onScreen)
{
    // The on-screen state lives in m_timeRefresh alone; there is no second copy here to keep in
    // step.
    if (onScreen == isOnScreen())
        return;
    m_timeRefresh.setOnScreen(onScreen);
    emit onScreenChanged();
}

QVariant HomeView::itemOf(LibraryPreviewRow* row)
{
    // A null row gives an invalid QVariant, which QML sees as undefined.
    return row ? QVariant::fromValue(row->item()) : QVariant();
}

void HomeView::rebuild()
{
    m_greeting = greeting(Scheduler::shared().now().toLocalTime().time().hour());
    m_handsFreeLabel = m_settings ? handsFreeShortcutLabel(m_settings->shortcuts()) : std::nullopt;
    const QList<QObject*> dictations = dictationRows();
    // Compares row pointers and their order. Going from A, B, C to D, A, B updates the model and
    // signals; an edit to A alone does neither, since dictationRows has already handed the new
    // item to its row.
    if (dictations != m_recentDictations) {
        m_recentDictations = dictations;
        m_dictationRowModel.setObjects(dictations);
        emit recentDictationsChanged();
    }
    // Runs after the list and its model were updated, so neither still holds a row when it is
    // dropped.
    dropRowsNotIn(m_dictationRows, dictations);
    const QList<QObject*> reads = readRows();
    if (reads != m_recentReads) {
        m_recentReads = reads;
        m_readRowModel.setObjects(reads);
        emit recentReadsChanged();
    }
    dropRowsNotIn(m_readRows, reads);
    // Called even when both lists stayed the same, because the ages move on with the clock and not
    // with the items.
    refreshTimeTexts();
    // Last, so that the greeting, the badge and the empty state are all up to date when bindings
    // read them again.
    emit rebuilt();
}

void HomeView::refreshTimeTexts()
{
    for (QObject* row : std::as_const(m_recentDictations))
        static_cast<DictationHistoryRow*>(row)->refreshTimeText();
    // Every read is measured against one shared clock reading, the same one timeReading gives to a
    // preview.
    for (QObject* row : std::as_const(m_recentReads))
        static_cast<LibraryPreviewRow*>(row)->refreshTimeText(m_timeRefresh.reading());
}

QList<QObject*> HomeView::dictationRows()
{
    QList<QObject*> rows;
    if (!m_dictationStore)
        return rows;
    const QList<DictationHistoryItem>& items = m_dictationStore->items();
    // Takes the items from the front in the store's own order, and fewer than recentCount when the
    // store holds fewer.
    for (qsizetype i = 0; i < std::min<qsizetype>(recentCount, items.size()); ++i) {
        // A reference into the cache: an unknown id gets a null slot, which the new row then
        // fills; a known one keeps its row and only receives the item.
        DictationHistoryRow*& row = m_dictationRows[items[i].id];
        if (row)
            row->setItem(items[i]);
        else
            row = new DictationHistoryRow(items[i], *m_dictationStore, m_pasteboard, m_revealer, m_urlOpener, this);
        rows.append(row);
    }
    return rows;
}

QList<QObject*> HomeView::readRows()
{
    QList<QObject*> rows;
    // An empty result makes rebuild clear the reads and drop their cached rows.
    if (!m_contentStore)
        return rows;
    const QList<ContentItem>& content = m_contentStore->content();
    for (qsizetype i = 0; i < std::min<qsizetype>(recentCount, content.size()); ++i) {
        // The same reuse as for dictations, but with string ids, and a row that needs only its
        // item and a parent.
        LibraryPreviewRow*& row = m_readRows[content[i].id];
        if (row)
            row->setItem(content[i]);
        else
            row = new LibraryPreviewRow(content[i], this);
        rows.append(row);
    }
    return rows;
}
