#pragma once

#include <QObject>
#include <QQmlEngine>

#include "models/DictationHistoryItem.h"
#include "views/ShownRow.h"

class DictationStore;
class FileRevealer;
class Pasteboard;
class UrlOpener;

// One dictation of the history list: its texts, whether the pointer is over it, and its
// actions (copy, show the recording in the file manager, open the dictation folder, delete).
// A dictation whose transcription failed says so and why, and offers a retry in place of the
// copy. The list keeps one row per dictation id, so the copied feedback outlives a redraw.
class DictationHistoryRow : public ShownRow {
    Q_OBJECT
    QML_NAMED_ELEMENT(DictationHistoryRowModel)
    QML_UNCREATABLE("Rows are made by the history list")
    Q_PROPERTY(QString itemId READ itemId CONSTANT)
    Q_PROPERTY(bool hasText READ hasText NOTIFY itemChanged)
    // The polished text, or "No speech detected" when it is empty; for a failed dictation
    // "Transcription failed", or "Transcribing..." while it is retried.
    Q_PROPERTY(QString displayText READ displayText NOTIFY itemChanged)
    Q_PROPERTY(bool isFailed READ isFailed NOTIFY itemChanged)
    // Why the transcription failed; empty for a transcribed dictation.
    Q_PROPERTY(QString failureText READ failureText NOTIFY itemChanged)
    Q_PROPERTY(bool isRetrying READ isRetrying NOTIFY itemChanged)
    Q_PROPERTY(bool canRetry READ canRetry NOTIFY itemChanged)
    // What a screen reader says after the row's text: why it failed, if it did, and its age.
    Q_PROPERTY(QString accessibleDescription READ accessibleDescription NOTIFY timeTextChanged)
    // What the row shows until it is unfolded: the start of a long text (a transcript may run to
    // megabytes), the display text otherwise.
    Q_PROPERTY(QString previewText READ previewText NOTIFY itemChanged)
    Q_PROPERTY(bool isPreviewCut READ isPreviewCut NOTIFY itemChanged)
    Q_PROPERTY(QString timeText READ timeText NOTIFY timeTextChanged)
    // What the row's buttons name after their action, so that a screen reader tells one row's
    // from another's: the start of the text, and the age.
    Q_PROPERTY(QString actionSubject READ actionSubject NOTIFY timeTextChanged)
    Q_PROPERTY(bool canShowInFinder READ canShowInFinder NOTIFY itemChanged)
    Q_PROPERTY(bool isHovered READ isHovered WRITE setHovered NOTIFY isHoveredChanged)
    Q_PROPERTY(bool showCopiedFeedback READ showCopiedFeedback NOTIFY showCopiedFeedbackChanged)
    // Long texts fold to two lines; "Show more" unfolds them.
    Q_PROPERTY(bool isExpandable READ isExpandable NOTIFY itemChanged)
    Q_PROPERTY(bool isExpanded READ isExpanded WRITE setExpanded NOTIFY isExpandedChanged)

public:
    static constexpr qint64 copiedFeedbackMs = 1500;
    static constexpr qsizetype foldedCharacters = 100;
    // How much of the text a button's name carries.
    static constexpr qsizetype subjectCharacters = 60;

    DictationHistoryRow(const DictationHistoryItem& item, DictationStore& store, Pasteboard& pasteboard,
                        FileRevealer& revealer, UrlOpener& urlOpener, QObject* parent = nullptr);

    const DictationHistoryItem& item() const { return m_item; }
    void setItem(const DictationHistoryItem& item);
    QString itemId() const;
    bool hasText() const { return !m_item.polishedText.isEmpty(); }
    QString displayText() const;
    bool isFailed() const { return m_item.isFailed(); }
    QString failureText() const { return m_item.failureReason.value_or(QString()); }
    bool isRetrying() const;
    // A failed dictation whose recording is there to upload again, and no retry of it runs.
    bool canRetry() const;
    QString accessibleDescription() const;
    QString previewText() const { return m_previewText; }
    // The preview leaves some of the text out.
    bool isPreviewCut() const { return m_previewText.size() != displayText().size(); }
    // How long ago the dictation was made, as of the moment it is asked.
    QString timeText() const;
    QString actionSubject() const;
    // Has the shown time read again: it ages while the item stays the same.
    void refreshTimeText() { emit timeTextChanged(); }
    // The item has a kept recording whose place can be named.
    bool canShowInFinder() const;
    bool isHovered() const { return m_isHovered; }
    void setHovered(bool hovered);
    bool showCopiedFeedback() const { return m_showCopiedFeedback; }
    // More than 100 characters as a reader counts them.
    bool isExpandable() const { return m_isExpandable; }
    bool isExpanded() const { return m_isExpanded; }
    void setExpanded(bool expanded);

    // Puts the polished text on the clipboard and shows the copied mark for 1.5 s.
    Q_INVOKABLE void copyText();
    Q_INVOKABLE void showInFinder();
    // Opens the user's dictation folder, creating it first when it is missing.
    Q_INVOKABLE void openDictationsFolder();
    // Deletes the dictation and its recording through the store, without asking.
    Q_INVOKABLE void deleteItem();
    // Has the store transcribe a failed dictation's recording again.
    Q_INVOKABLE void retry();

signals:
    void itemChanged();
    void timeTextChanged();
    void isHoveredChanged();
    void showCopiedFeedbackChanged();
    void isExpandedChanged();

private:
    void setShowCopiedFeedback(bool show);
    // Derives what the row shows from the item, once per item rather than once per redraw.
    void takeItem(const DictationHistoryItem& item);

    DictationHistoryItem m_item;
    QString m_previewText;
    bool m_isExpandable = false;
    DictationStore& m_store;
    Pasteboard& m_pasteboard;
    FileRevealer& m_revealer;
    UrlOpener& m_urlOpener;
    bool m_isHovered = false;
    bool m_showCopiedFeedback = false;
    bool m_isExpanded = false;
};
