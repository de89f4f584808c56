#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// A blind user's screen reader: Orca, started on the test session's accessibility bus (which
// must run, see AccessibilityBus) after the program it listens to. What it says is read back
// from its debug file, one utterance a line, in the order it spoke them: what a person would
// hear, without a sound card.
//
// Orca answers at its own pace, and slowly on a busy machine: every wait is on what it said,
// with a generous limit, never on a fixed delay.
class ScreenReader {
public:
    ScreenReader();
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Whether Orca runs and has said it is on.
    bool isOn() const { return m_on; }

    // Everything said since Orca started, in order.
    QStringList heard() const;
    // The position of the next utterance: a wait given it hears only what comes after.
    qsizetype mark() const { return heard().size(); }
    // Waits until an utterance at `from` or later contains `words`.
    bool waitToHear(const QString& words, qsizetype from = 0, int ms = 30000) const;
    // What was said from `from` on, each utterance quoted, for failure messages.
    QString heardSince(qsizetype from) const;

private:
    QTemporaryDir m_folder;
    QProcess m_orca;
    bool m_on = false;
    // The debug file grows by thousands of lines a minute: it is read on from where the last
    // look stopped.
    mutable qint64 m_readUpTo = 0;
    mutable QStringList m_heard;
};
