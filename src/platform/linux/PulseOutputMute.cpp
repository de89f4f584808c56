/*
 * Reads or sets the default output's mute in two steps on one connection: ask the server for the
 * default sink's name, then query or change the sink of that name. The first step's variant
 * carries either the name or the failure that the public methods hand on. Callbacks write into
 * locals of the waiting function, which works because await() returns only after the operation has
 * ended or been cancelled.
 */
#include "platform/linux/PulseOutputMute.h"

#include <pulse/pulseaudio.h>

#include "platform/linux/PulseConnection.h"

namespace {

// Filled in by the callbacks; `muted` stays empty until a sink's entry arrives, which tells a
// missing answer from an unmuted sink.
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
    // A server may answer without naming a default sink, so a finished operation alone does not
    // prove there is a name.
    if (!pulse.await(pa_context_get_server_info(pulse.context(), onServerInfo, &query)) || query.defaultSink.isEmpty())
        return std::nullopt;
    return query.defaultSink;
}

OutputMute::Failure failure(PulseConnection& pulse, const QString& what)
{
    // The error text is the context's latest, so this has to run before another request on the
    // same connection.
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
        // The list ends with a further call that has a nonzero eol and no entry; it must leave the
        // answer already stored alone.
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
    // A finished operation only means that the server replied; the success flag tells whether it
    // accepted the change.
    if (!pulse.await(pa_context_set_sink_mute_by_name(pulse.context(), name.constData(), muted ? 1 : 0, onDone,
                                                      &outcome)) ||
        !outcome.succeeded)
        return failure(pulse, QStringLiteral("cannot set the output's mute"));
    return std::nullopt;
}
