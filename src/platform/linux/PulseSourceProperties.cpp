#include "platform/linux/PulseSourceProperties.h"

#include <pulse/pulseaudio.h>

#include "platform/linux/PulseConnection.h"

namespace {

// The settings sheet asks while it opens: a server slower than this loses only the subtitles.
constexpr qint64 kAnswerWaitMs = 250;
// A recording's start asks once, before it opens its stream.
constexpr qint64 kPresenceWaitMs = 1000;

QString property(const pa_proplist* properties, const char* key)
{
    const char* value = pa_proplist_gets(properties, key);
    return value ? QString::fromUtf8(value) : QString();
}

} // namespace

QHash<QString, SourceProperties> PulseSourceProperties::query()
{
    QHash<QString, SourceProperties> table;
    PulseConnection pulse(kAnswerWaitMs);
    if (!pulse.isReady())
        return table;
    const auto onSource = [](pa_context*, const pa_source_info* info, int eol, void* data) {
        if (eol != 0 || !info || !info->name)
            return;
        static_cast<QHash<QString, SourceProperties>*>(data)->insert(
            QString::fromUtf8(info->name), {property(info->proplist, PA_PROP_DEVICE_BUS),
                                            property(info->proplist, PA_PROP_DEVICE_FORM_FACTOR)});
    };
    if (!pulse.await(pa_context_get_source_info_list(pulse.context(), onSource, &table)))
        return {};
    return table;
}

std::optional<bool> PulseSourceProperties::hasSource(const QString& id)
{
    PulseConnection pulse(kPresenceWaitMs);
    if (!pulse.isReady())
        return std::nullopt;
    // An unknown name ends the listing with an error (eol < 0), a known one with its entry.
    const auto onSource = [](pa_context*, const pa_source_info* info, int eol, void* data) {
        auto* found = static_cast<std::optional<bool>*>(data);
        if (info)
            *found = true;
        else if (eol != 0 && !*found)
            *found = false;
    };
    std::optional<bool> found;
    const QByteArray name = id.toUtf8();
    if (!pulse.await(pa_context_get_source_info_by_name(pulse.context(), name.constData(), onSource, &found)))
        return std::nullopt;
    return found;
}
