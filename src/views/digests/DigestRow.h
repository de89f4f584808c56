#pragma once

#include <QDateTime>
#include <QObject>
#include <QQmlEngine>
#include <QString>
#include <QStringList>
#include <functional>

#include "models/Digest.h"

// One line of the Digests page: the texts shown for one digest, whether the page counts it as
// playing, and whether the pointer is over it. Both actions are the page's; the row only runs them.
class DigestRow : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DigestRowModel)
    QML_UNCREATABLE("made by the Digests page")
    Q_PROPERTY(QString digestId READ digestId CONSTANT)
    Q_PROPERTY(QString name READ name CONSTANT)
    Q_PROPERTY(QString itemCountText READ itemCountText CONSTANT)
    Q_PROPERTY(QString durationText READ durationText CONSTANT)
    Q_PROPERTY(QStringList visibleTags READ visibleTags CONSTANT)
    Q_PROPERTY(QString ageText READ ageText NOTIFY ageTextChanged)
    Q_PROPERTY(bool isPlaying READ isPlaying NOTIFY isPlayingChanged)
    Q_PROPERTY(QString playButtonName READ playButtonName NOTIFY isPlayingChanged)
    Q_PROPERTY(bool showDelete READ showDelete WRITE setShowDelete NOTIFY showDeleteChanged)

public:
    static constexpr qsizetype maxTags = 3;

    DigestRow(Digest digest, std::function<void()> onPlay, std::function<void()> onDelete, QObject* parent = nullptr);

    // "3 items"; a single item reads "1 items" as well.
    static QString itemCountText(qint64 itemCount);
    // Whole minutes ("2 min"), "<1 min" up to 59 seconds (and for a negative estimate).
    static QString durationText(qint64 durationEstimate);
    // The first three tags, in the digest's order.
    static QStringList visibleTags(const QStringList& tags);
    // The time between the two moments in its two largest non-zero units, years down to seconds
    // ("2 hours, 23 minutes", "1 year, 1 month"); a moment in the future reads the same as one as
    // far in the past. Years and months follow the local calendar.
    static QString ageText(const QDateTime& from, const QDateTime& now);

    const Digest& digest() const { return m_digest; }
    QString digestId() const { return m_digest.id; }
    // The start of the name, which the user typed and may have pasted at any length.
    QString name() const { return m_name; }
    QString itemCountText() const { return itemCountText(m_digest.itemCount); }
    QString durationText() const { return durationText(m_digest.durationEstimate); }
    QStringList visibleTags() const { return visibleTags(m_digest.tags); }
    QString ageText() const { return m_ageText; }
    bool isPlaying() const { return m_isPlaying; }
    // What the play button does now, for those who hear it rather than see its symbol: "Play",
    // "Pause", or "Resume" for the digest playing but paused (whose symbol still shows pause),
    // followed by the digest's name.
    QString playButtonName() const;
    bool showDelete() const { return m_showDelete; }

    void setIsPlaying(bool playing);
    // Whether read-aloud is paused; it tells only while the digest counts as playing.
    void setIsPaused(bool paused);
    void setShowDelete(bool show);
    // The moment the age is measured to.
    void setNow(const QDateTime& now);

    // The play button and the context menu's "Play".
    Q_INVOKABLE void play();
    // The hover button and the context menu's "Delete": at once, without asking.
    Q_INVOKABLE void remove();

signals:
    void ageTextChanged();
    void isPlayingChanged();
    void showDeleteChanged();

private:
    Digest m_digest;
    QString m_name;
    std::function<void()> m_onPlay;
    std::function<void()> m_onDelete;
    QString m_ageText;
    bool m_isPlaying = false;
    bool m_isPaused = false;
    bool m_showDelete = false;
};
