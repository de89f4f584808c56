#pragma once

#include <QProcess>
#include <QSocketNotifier>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <optional>

// A blind user's screen reader: Orca, started on the test session's accessibility bus (which
// must run, see AccessibilityBus) after the program it listens to. What it says is read back
// from its debug file, in the order it spoke: each utterance ("SPEECH OUTPUT: '...'") and each
// line of a say-all ("SAY ALL: ... '...'"), what a person would hear, without a sound card.
//
// Orca runs with a home of its own, so no settings of an earlier run apply, and in a process-id
// namespace of its own: it refuses to start beside another Orca of the same user, and other test
// sessions on this machine run theirs. It is never started with "--replace", which would kill them.
//
// Orca answers at its own pace, and slowly on a busy machine: every wait is on what it said,
// with a generous limit, never on a fixed delay. The waits serve this process's windows, which
// Orca asks about as it speaks.
class ScreenReader {
public:
    // Starts Orca and waits until it says it is on.
    ScreenReader();
    // Stops Orca, and returns once the registry has forgotten what it listened to.
    ~ScreenReader();
    ScreenReader(const ScreenReader&) = delete;
    ScreenReader& operator=(const ScreenReader&) = delete;

    // Whether Orca runs and has said it is on.
    bool isOn() const { return m_on; }
    // The first process of Orca's namespace: Orca and the speech server it starts run below it.
    qint64 processId() const { return m_orca.processId(); }

    // Everything said since Orca started, in order.
    QStringList heard() const;
    // The position of the next utterance: a wait given it hears only what comes after.
    qsizetype mark() const { return heard().size(); }
    // Waits until an utterance at `from` or later contains `words`.
    bool waitToHear(const QString& words, qsizetype from = 0, int ms = 60000) const;
    // As waitToHear, for a test's check: a failure tells what was heard instead.
    ::testing::AssertionResult hears(const QString& words, qsizetype from = 0) const;
    // What was said from `from` on, each utterance quoted, for failure messages.
    QString heardSince(qsizetype from) const;
    // The end of Orca's debug file and what it wrote to its error output, for failure messages.
    QString diagnostics() const;
    // Whether Orca's debug file holds `text` anywhere: "FLOOD" when events came faster than it
    // could take them and it dropped some.
    bool debugFileHolds(const QByteArray& text) const { return m_log.contains(text); }
    // How many say-alls have been said to their end. Orca moves the caret of what it read as each
    // line begins, and to where the last one began once it has been said; a key pressed before
    // then stops the say-all and moves the caret back there after the key's own move.
    qsizetype sayAllsEnded() const { return m_log.count("textLines complete"); }

private:
    void drain();
    void waitUntilListenersGone() const;
    QString widenHangCheck() const;

    QTemporaryDir m_home;
    // Orca writes its debug file through a block buffer, which would hold the last utterances back
    // until it has more to say; a terminal gets its lines at once, so the file is a pseudo-terminal
    // read as the lines come.
    int m_terminal = -1;
    std::optional<QSocketNotifier> m_reader;
    QProcess m_orca;
    QByteArray m_log;
    mutable qsizetype m_readUpTo = 0;
    mutable QStringList m_heard;
    bool m_on = false;
};
