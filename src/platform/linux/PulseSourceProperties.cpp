#include "platform/linux/PulseSourceProperties.h"

#include <pulse/pulseaudio.h>

#include "platform/linux/PulseConnection.h"

namespace {

// The settings sheet asks while it opens: a server slower than this loses only the subtitles.
constexpr qint64 kAnswerWaitMs = 250;
// A recording's start asks which source is the default and whether its source is still there,
// before it opens its stream: a wrong answer records the wrong microphone.
constexpr qint64 kRecordingWaitMs = 1000;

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
    PulseConnection pulse(kRecordingWaitMs);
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

std::optional<QString> PulseSourceProperties::defaultSource()
{
    PulseConnection pulse(kRecordingWaitMs);
    if (!pulse.isReady())
        return std::nullopt;
    const auto onServer = [](pa_context*, const pa_server_info* info, void* data) {
        if (info && info->default_source_name && *info->default_source_name)
            *static_cast<std::optional<QString>*>(data) = QString::fromUtf8(info->default_source_name);
    };
    std::optional<QString> name;
    if (!pulse.await(pa_context_get_server_info(pulse.context(), onServer, &name)))
        return std::nullopt;
    return name;
}
