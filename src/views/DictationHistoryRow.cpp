/*
 * Turns one stored dictation into the texts and flags that a list row shows, and sends the row's
 * actions to the store, the clipboard, the file manager and the URL opener. The item is replaced
 * only in takeItem, which renews the cached preview and fold flag with it. The retry state and the
 * recording's path are asked of the store at each read, so the row must announce a change when the
 * retry state moves. The age is also worked out at each read and has its own signal.
 */
#include "views/DictationHistoryRow.h"

#include <QDir>
#include <QUrl>

#include "foundation/Scheduler.h"
#include "foundation/Text.h"
#include "platform/FileRevealer.h"
#include "platform/Pasteboard.h"
#include "platform/UrlOpener.h"
#include "services/DictationStore.h"
#include "views/RelativeTime.h"

DictationHistoryRow::DictationHistoryRow(const DictationHistoryItem& item, DictationStore& store,
                                         Pasteboard& pasteboard, FileRevealer& revealer, UrlOpener& urlOpener,
                                         QObject* parent)
    : ShownRow(parent),
      m_store(store),
      m_pasteboard(pasteboard),
      m_revealer(revealer),
      m_urlOpener(urlOpener)
{
    takeItem(item);
    // The handler is not told which dictation changed, so each failed row answers. Its item is the
    // same, but the display text depends on the store's retry state, so the cached preview is
    // built again.
    connect(&m_store, &DictationStore::retryingChanged, this, [this] {
        if (!isFailed())
            return;
        takeItem(m_item);
        emit itemChanged();
        // "Transcribing..." or "Transcription failed" is what the buttons name too.
        emit timeTextChanged();
    });
}

void DictationHistoryRow::setItem(const DictationHistoryItem& item)
{
    if (item == m_item)
        return;
    takeItem(item);
    emit itemChanged();
    emit timeTextChanged();
}

void DictationHistoryRow::takeItem(const DictationHistoryItem& item)
{
    // The item goes in first, as displayText reads it from the member. The fold flag measures the
    // polished text, so the "No speech detected" placeholder never makes a row expandable.
    m_item = item;
    m_previewText = Text::preview(displayText());
    m_isExpandable = Text::isLongerThan(m_item.polishedText, foldedCharacters);
}

QString DictationHistoryRow::itemId() const
{
    return m_item.id.toString(QUuid::WithoutBraces);
}

QString DictationHistoryRow::displayText() const
{
    // Failure is tested first: a failed dictation shows its status even if it holds some text.
    if (isFailed())
        return isRetrying() ? QStringLiteral("Transcribing...") : QStringLiteral("Transcription failed");
    return hasText() ? m_item.polishedText : QStringLiteral("No speech detected");
}

bool DictationHistoryRow::isRetrying() const
{
    return m_store.isRetrying(m_item.id);
}

bool DictationHistoryRow::canRetry() const
{
    return isFailed() && !isRetrying() && m_store.recordingPath(m_item).has_value();
}

QString DictationHistoryRow::accessibleDescription() const
{
    return isFailed() ? failureText() + QStringLiteral(", ") + timeText() : timeText();
}

QString DictationHistoryRow::timeText() const
{
    return relativeTimeString(m_item.createdAt);
}

QString DictationHistoryRow::actionSubject() const
{
    // Cut from the preview already made, so the full transcript is not gone through again.
    return Text::preview(m_previewText, subjectCharacters) + QStringLiteral(", ") + timeText();
}

bool DictationHistoryRow::canShowInFinder() const
{
    return m_store.recordingPath(m_item).has_value();
}

void DictationHistoryRow::setHovered(bool hovered)
{
    if (hovered == m_isHovered)
        return;
    m_isHovered = hovered;
    emit isHoveredChanged();
}

void DictationHistoryRow::setExpanded(bool expanded)
{
    if (expanded == m_isExpanded)
        return;
    m_isExpanded = expanded;
    emit isExpandedChanged();
}

void DictationHistoryRow::copyText()
{
    // This tests the polished text, so a placeholder on show never reaches the clipboard.
    if (!hasText())
        return;
    m_pasteboard.clearContents();
    m_pasteboard.setString(m_item.polishedText);
    setShowCopiedFeedback(true);
    Scheduler::shared().schedule(copiedFeedbackMs, this, [this] { setShowCopiedFeedback(false); });
}

void DictationHistoryRow::showInFinder()
{
    // Only the stored name's file-name part is used, so the path stays inside the user's folder.
    if (const std::optional<QString> path = m_store.recordingPath(m_item))
        m_revealer.reveal(*path);
}

void DictationHistoryRow::openDictationsFolder()
{
    const QString folder = m_store.userStorageDirectory();
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    m_urlOpener.open(QUrl::fromLocalFile(folder));
}

void DictationHistoryRow::deleteItem()
{
    m_store.deleteItem(m_item);
}

void DictationHistoryRow::retry()
{
    // Asked again at the call, as the recording may have gone or a retry begun since the view last
    // read it.
    if (canRetry())
        m_store.retryTranscription(m_item);
}

void DictationHistoryRow::setShowCopiedFeedback(bool show)
{
    if (show == m_showCopiedFeedback)
        return;
    m_showCopiedFeedback = show;
    emit showCopiedFeedbackChanged();
}
