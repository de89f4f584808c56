/*
 * Turns libpulse's asynchronous calls into blocking ones by running its mainloop until a condition
 * holds or time runs out. Callbacks run inside that loop on the caller's thread, so what they
 * write to needs no lock but must live until the wait returns. The constructor reports no failure,
 * so callers check isReady() before making requests.
 */
#include "platform/linux/PulseConnection.h"

#include <QElapsedTimer>
#include <pulse/pulseaudio.h>

PulseConnection::PulseConnection(qint64 answerWaitMs)
    : m_answerWaitMs(answerWaitMs), m_loop(pa_mainloop_new()),
      m_context(pa_context_new(pa_mainloop_get_api(m_loop), "Kelvora"))
{
    if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
        return;
    runUntil([this] {
        const pa_context_state_t state = pa_context_get_state(m_context);
        // A failed context also ends the wait, so a refused connection does not use up the whole
        // limit.
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
}

PulseConnection::~PulseConnection()
{
    pa_context_disconnect(m_context);
    pa_context_unref(m_context);
    pa_mainloop_free(m_loop);
}

bool PulseConnection::isReady() const
{
    return pa_context_get_state(m_context) == PA_CONTEXT_READY;
}

QString PulseConnection::lastError() const
{
    return QString::fromUtf8(pa_strerror(pa_context_errno(m_context)));
}

bool PulseConnection::await(pa_operation* operation)
{
    if (!operation)
        return false;
    const bool done = runUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
    const bool finished = done && pa_operation_get_state(operation) == PA_OPERATION_DONE;
    // Once cancelled, the operation no longer calls back into the caller's data, which may be gone
    // by then.
    if (!finished)
        pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return finished;
}

// Each turn waits at most 10 ms for the server, so the overall limit holds.
bool PulseConnection::runUntil(const std::function<bool()>& done)
{
    QElapsedTimer clock;
    clock.start();
    while (!done()) {
        if (clock.elapsed() > m_answerWaitMs || pa_mainloop_prepare(m_loop, 10000) < 0 || pa_mainloop_poll(m_loop) < 0 ||
            pa_mainloop_dispatch(m_loop) < 0)
            return false;
    }
    return true;
}
