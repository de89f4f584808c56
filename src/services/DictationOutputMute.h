#pragma once

#include <QObject>

#include "foundation/Scheduler.h"

class OutputMute;

// Mutes the sound output shortly after a dictation's recording starts and gives the sound back
// when it ends, but only when it was this that muted it: an output the user had muted stays
// muted. Logs under the dictation's tag.
class DictationOutputMute {
public:
    static constexpr qint64 muteDelayMs = 400;

    // `context` ends the pending delay when it is destroyed.
    DictationOutputMute(OutputMute& output, QObject* context);

    // Mutes after muteDelayMs, unless restore() comes first.
    void muteAfterDelay();
    // Drops a pending delay without unmuting (a recording that did not start).
    void cancelDelay();
    // Drops a pending delay and unmutes when this muted the output.
    void restore();
    bool didMute() const { return m_didMuteAudio; }

private:
    void mute();

    OutputMute& m_output;
    QObject* m_context;
    bool m_didMuteAudio = false;
    Scheduler::TimerId m_muteDelayTimer = 0;
};
