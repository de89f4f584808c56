#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

#include "models/DictationHistoryItem.h"
#include "services/DictationStore.h"

// The statistics over the dictations the history shows (never the whole stored history):
// words per minute, words and speaking time. They grow as more of the history is shown.
class DictationStatsHeader : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(DictationStatsHeaderModel)
    Q_PROPERTY(DictationStore* store READ store WRITE setStore NOTIFY storeChanged REQUIRED)
    // One map per statistic, in the order shown: "value", "label" and "icon" (a symbol name).
    Q_PROPERTY(QVariantList statItems READ statItems NOTIFY statItemsChanged)

public:
    using QObject::QObject;

    // Words are the non-empty pieces of each polished text between spaces (U+0020 only).
    static qint64 totalWords(const QList<DictationHistoryItem>& items);
    // The summed durations in seconds; an absent duration counts 0.
    static double totalSeconds(const QList<DictationHistoryItem>& items);
    // Words over the summed duration in minutes, truncated; 0 without any duration.
    static qint64 wordsPerMinute(const QList<DictationHistoryItem>& items);
    // "45s", "5m 3s", "2h 0m" (seconds are dropped from an hour on).
    static QString formattedTime(double seconds);

    DictationStore* store() const { return m_store; }
    void setStore(DictationStore* store);
    QVariantList statItems() const;

signals:
    void storeChanged();
    void statItemsChanged();

private:
    QPointer<DictationStore> m_store;
};
