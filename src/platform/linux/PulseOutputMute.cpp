#include "platform/linux/PulseOutputMute.h"

#include <QElapsedTimer>
#include <functional>
#include <pulse/pulseaudio.h>

namespace {

constexpr qint64 answerWaitMs = 1000;

// One connection to the sound server on a mainloop driven from the calling thread.
class PulseConnection {
public:
    PulseConnection()
        : m_loop(pa_mainloop_new()), m_context(pa_context_new(pa_mainloop_get_api(m_loop), "Kelvora"))
    {
        if (pa_context_connect(m_context, nullptr, PA_CONTEXT_NOFLAGS, nullptr) < 0)
            return;
        runUntil([this] {
            const pa_context_state_t state = pa_context_get_state(m_context);
            return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
        });
    }
    ~PulseConnection()
    {
        pa_context_disconnect(m_context);
        pa_context_unref(m_context);
        pa_mainloop_free(m_loop);
    }

    bool isReady() const { return pa_context_get_state(m_context) == PA_CONTEXT_READY; }
    pa_context* context() const { return m_context; }
    QString lastError() const { return QString::fromUtf8(pa_strerror(pa_context_errno(m_context))); }

    // Runs the loop until the operation is done; false when it failed or took too long.
    bool await(pa_operation* operation)
    {
        if (!operation)
            return false;
        const bool done = runUntil([operation] { return pa_operation_get_state(operation) != PA_OPERATION_RUNNING; });
        const bool finished = done && pa_operation_get_state(operation) == PA_OPERATION_DONE;
        pa_operation_unref(operation);
        return finished;
    }

private:
    // Each turn waits at most 10 ms for the server, so the overall limit holds.
    bool runUntil(const std::function<bool()>& done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > answerWaitMs || pa_mainloop_prepare(m_loop, 10000) < 0 ||
                pa_mainloop_poll(m_loop) < 0 || pa_mainloop_dispatch(m_loop) < 0)
                return false;
        }
        return true;
    }

    pa_mainloop* m_loop;
    pa_context* m_context;
};

struct SinkQuery {
    QString defaultSink;
    std::optional<bool> muted;
};

// The default sink's name, as the server reports it.
std::optional<QString> defaultSink(PulseConnection& pulse)
{
    SinkQuery query;
    const auto onServerInfo = [](pa_context*, const pa_server_info* info, void* data) {
        if (info && info->default_sink_name)
            static_cast<SinkQuery*>(data)->defaultSink = QString::fromUtf8(info->default_sink_name);
    };
    if (!pulse.await(pa_context_get_server_info(pulse.context(), onServerInfo, &query)) || query.defaultSink.isEmpty())
        return std::nullopt;
    return query.defaultSink;
}

OutputMute::Failure failure(PulseConnection& pulse, const QString& what)
{
    return {what + QStringLiteral(": ") + pulse.lastError()};
}

// The default sink's name on a ready connection, or why there is none.
std::variant<QByteArray, OutputMute::Failure> defaultOutput(PulseConnection& pulse)
{
    if (!pulse.isReady())
        return failure(pulse, QStringLiteral("no sound server"));
    const std::optional<QString> sink = defaultSink(pulse);
    if (!sink)
        return failure(pulse, QStringLiteral("no default output"));
    return sink->toUtf8();
}

} // namespace

std::variant<bool, OutputMute::Failure> PulseOutputMute::isMuted()
{
    PulseConnection pulse;
    const auto output = defaultOutput(pulse);
    if (const auto* failed = std::get_if<Failure>(&output))
        return *failed;
    const QByteArray& name = std::get<QByteArray>(output);
    SinkQuery query;
    const auto onSinkInfo = [](pa_context*, const pa_sink_info* info, int eol, void* data) {
        if (eol == 0 && info)
            static_cast<SinkQuery*>(data)->muted = info->mute != 0;
    };
    if (!pulse.await(pa_context_get_sink_info_by_name(pulse.context(), name.constData(), onSinkInfo, &query)) ||
        !query.muted)
        return failure(pulse, QStringLiteral("cannot read the output's mute"));
    return *query.muted;
}

std::optional<OutputMute::Failure> PulseOutputMute::setMuted(bool muted)
{
    PulseConnection pulse;
    const auto output = defaultOutput(pulse);
    if (const auto* failed = std::get_if<Failure>(&output))
        return *failed;
    const QByteArray& name = std::get<QByteArray>(output);
    struct Outcome {
        bool succeeded = false;
    } outcome;
    const auto onDone = [](pa_context*, int success, void* data) { static_cast<Outcome*>(data)->succeeded = success != 0; };
    if (!pulse.await(pa_context_set_sink_mute_by_name(pulse.context(), name.constData(), muted ? 1 : 0, onDone,
                                                      &outcome)) ||
        !outcome.succeeded)
        return failure(pulse, QStringLiteral("cannot set the output's mute"));
    return std::nullopt;
}
