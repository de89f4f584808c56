#pragma once

#include <QString>
#include <functional>

struct pa_mainloop;
struct pa_context;
struct pa_operation;

// One connection to the sound server on a mainloop driven from the calling thread. Every wait,
// the connection's own included, gives up after `answerWaitMs`, so a server that does not answer
// holds the caller no longer than that.
class PulseConnection {
public:
    explicit PulseConnection(qint64 answerWaitMs = 1000);
    ~PulseConnection();
    PulseConnection(const PulseConnection&) = delete;
    PulseConnection& operator=(const PulseConnection&) = delete;

    bool isReady() const;
    pa_context* context() const { return m_context; }
    QString lastError() const;

    // Runs the loop until the operation is done; false when it failed or took too long.
    bool await(pa_operation* operation);

private:
    bool runUntil(const std::function<bool()>& done);

    qint64 m_answerWaitMs;
    pa_mainloop* m_loop;
    pa_context* m_context;
};
