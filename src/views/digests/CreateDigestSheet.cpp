/*
 * Holds the state of a sheet that turns chosen articles into a digest. The items and their tag
 * list are set at construction; appear() then preselects the first articles and fills in a dated
 * name. The selection is kept by id and apart from the tag filter, so an article hidden by the
 * filter stays selected. create() starts generate(), a coroutine that awaits the digest service,
 * then either asks for dismissal or records the error and ends the creating state.
 */
#include "views/digests/CreateDigestSheet.h"

#include <QHash>
#include <QLocale>
#include <QPointer>
#include <algorithm>
#include <utility>

#include "foundation/Scheduler.h"
#include "foundation/Text.h"
#include "models/RawValue.h"
#include "services/APIError.h"
#include "services/ContentStore.h"
#include "services/DigestService.h"
#include "views/library/ContentRow.h"

namespace {

QVariantMap styleEntry(const char* title, const char* description, const char* icon)
{
    return {{QStringLiteral("title"), QLatin1String(title)},
            {QStringLiteral("description"), QLatin1String(description)},
            {QStringLiteral("icon"), QLatin1String(icon)}};
}

// Every tag of the items with how often it is used, most first; equal counts keep their first use.
QStringList countedTags(const QList<ContentItem>& items, const ContentStore& store)
{
    QHash<QString, qsizetype> counts;
    QStringList order;
    for (const ContentItem& item : items) {
        for (const QString& tag : store.itemTags(item)) {
            // The old count is 0 only at a tag's first use, so each tag enters the order once.
            if (counts[tag]++ == 0)
                order.append(tag);
        }
    }
    // Stability keeps ties in order of first use: tags met as b, a, c, a come out as a, b, c.
    std::stable_sort(order.begin(), order.end(),
                     [&](const QString& a, const QString& b) { return counts.value(a) > counts.value(b); });
    return order;
}

} // namespace

CreateDigestSheet::CreateDigestSheet(QList<ContentItem> items, DigestService& digests, const ContentStore& store,
                                     Scheduler& scheduler, QObject* parent)
    : QObject(parent), m_items(std::move(items)), m_digests(digests), m_store(store), m_scheduler(scheduler),
      m_availableTags(countedTags(m_items, m_store))
{
    // Bindings on canCreate are read again whenever the selection changes or creation starts or
    // ends.
    for (auto changed : {&CreateDigestSheet::selectedItemsChanged, &CreateDigestSheet::isCreatingChanged})
        connect(this, changed, this, &CreateDigestSheet::canCreateChanged);
}

QVariantList CreateDigestSheet::styles()
{
    return {styleEntry("Quick Briefing", "Headlines with quick summaries (~1 min)", "newspaper"),
            styleEntry("Summary", "Key points from each article (~3 min)", "doc.text"),
            styleEntry("Full Read", "Complete articles (~10+ min)", "book.fill")};
}

void CreateDigestSheet::setDigestName(const QString& name)
{
    // The exchange stores the new name and returns the old one, so the signal goes out only on a
    // real change, with the new value already in place.
    if (std::exchange(m_digestName, name) != name)
        emit digestNameChanged();
}

void CreateDigestSheet::setSelectedStyle(DigestStyle style)
{
    if (std::exchange(m_selectedStyle, style) != style)
        emit selectedStyleChanged();
}

void CreateDigestSheet::setSelectedStyleIndex(int index)
{
    // The index is cast straight to the enum, so the styles must be numbered from 0 without gaps.
    // An index outside the table is ignored.
    if (index >= 0 && index < int(RawValues<DigestStyle>::table.size()))
        setSelectedStyle(DigestStyle(index));
}

QString CreateDigestSheet::selectionHeader() const
{
    return QStringLiteral("Select Articles (%1 selected)").arg(m_selectedItems.size());
}

QList<ContentItem> CreateDigestSheet::filteredItems() const
{
    if (!m_filterTag)
        return m_items;
    QList<ContentItem> shown;
    for (const ContentItem& item : m_items) {
        if (m_store.itemTags(item).contains(*m_filterTag))
            shown.append(item);
    }
    return shown;
}

QVariantList CreateDigestSheet::rows() const
{
    QVariantList shown;
    // The limit applies after the filter and only to what is shown; chosenItems() still searches
    // the whole list.
    for (const ContentItem& item : filteredItems().mid(0, maxRows)) {
        const QString tags = m_store.itemTags(item).join(QStringLiteral(", "));
        shown.append(QVariantMap{{QStringLiteral("id"), item.id},
                                 {QStringLiteral("title"), Text::preview(ContentRow::displayTitle(item))},
                                 {QStringLiteral("tagsText"), Text::preview(tags)}});
    }
    return shown;
}

QList<ContentItem> CreateDigestSheet::chosenItems() const
{
    QList<ContentItem> chosen;
    // Walking the items rather than the set gives the digest its articles in list order, since a
    // QSet has no defined order.
    for (const ContentItem& item : m_items) {
        if (m_selectedItems.contains(item.id))
            chosen.append(item);
    }
    return chosen;
}

// Replaces both the selection and the name, so a later call discards what the user has entered.
void CreateDigestSheet::appear()
{
    QSet<QString> first;
    for (const ContentItem& item : m_items.mid(0, preselectedCount))
        first.insert(item.id);
    setSelectedItems(std::move(first));
    // Local time is taken before the date, so the name carries the user's own day: 5 March gives
    // "Digest - Mar 5" in an English locale.
    setDigestName(QStringLiteral("Digest - ") + QLocale().toString(m_scheduler.now().toLocalTime().date(), "MMM d"));
}

void CreateDigestSheet::toggle(const QString& id)
{
    QSet<QString> ids = m_selectedItems;
    // A failed removal means the id was not selected, so it is added instead.
    if (!ids.remove(id))
        ids.insert(id);
    setSelectedItems(std::move(ids));
}

void CreateDigestSheet::chooseTag(const QString& tag)
{
    setFilterTag(tag);
}

void CreateDigestSheet::chooseAll()
{
    setFilterTag(std::nullopt);
}

void CreateDigestSheet::create()
{
    if (!canCreate())
        return;
    // Set before the coroutine starts, because generate() can fail before it first suspends;
    // setting the flag afterwards would leave it on for good.
    setIsCreating(true);
    generate(m_digestName.isEmpty() ? QStringLiteral("My Digest") : m_digestName, chosenItems(), m_selectedStyle);
}

// The earlier failure's text stays until a later one replaces it.
QCoro::Task<> CreateDigestSheet::generate(QString name, QList<ContentItem> chosen, DigestStyle style)
{
    // The sheet may be destroyed during the await, so its members are used afterwards only if this
    // pointer still holds. The name, items and style are taken by value and live in the
    // coroutine's own frame.
    QPointer<CreateDigestSheet> self(this);
    DigestService& digests = m_digests;
    try {
        co_await digests.generateDigest(name, chosen, style);
    } catch (...) {
        if (self) {
            // The message comes before the flag, so whoever reacts to isCreatingChanged already
            // finds the error in place.
            self->setErrorMessage(APIError::describe(std::current_exception()));
            self->setIsCreating(false);
        }
        co_return;
    }
    // After a success the creating flag stays on; only the failure path clears it.
    if (self)
        emit self->dismissRequested();
}

void CreateDigestSheet::setFilterTag(const std::optional<QString>& tag)
{
    // No value means no filter, which is distinct from a filter on an empty tag.
    if (std::exchange(m_filterTag, tag) != tag)
        emit filterTagChanged();
}

void CreateDigestSheet::setSelectedItems(QSet<QString> ids)
{
    if (ids == m_selectedItems)
        return;
    m_selectedItems = std::move(ids);
    emit selectedItemsChanged();
}

void CreateDigestSheet::setIsCreating(bool creating)
{
    if (std::exchange(m_isCreating, creating) != creating)
        emit isCreatingChanged();
}

void CreateDigestSheet::setErrorMessage(const std::optional<QString>& message)
{
    if (std::exchange(m_errorMessage, message) != message)
        emit errorMessageChanged();
}
