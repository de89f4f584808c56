/*
 * Turns a podcast into the map of display values that a row in QML reads. Missing fields get
 * fallbacks here, so the map has the same keys for each podcast.
 */
#include "views/podcasts/PodcastRow.h"

namespace {

QString hostName(const std::optional<HostInfo>& host, const QString& fallback)
{
    return host && host->name ? *host->name : fallback;
}

} // namespace

QString PodcastRow::hostsText(const PodcastItem& podcast)
{
    std::optional<PodcastHosts> hosts;
    if (podcast.metadata)
        hosts = podcast.metadata->hosts;
    // Each host falls back separately: a named primary "Ann" with no secondary gives "Ann & Host
    // 2".
    const QString primary = hostName(hosts ? hosts->primary : std::nullopt, QStringLiteral("Host 1"));
    const QString secondary = hostName(hosts ? hosts->secondary : std::nullopt, QStringLiteral("Host 2"));
    return primary + QStringLiteral(" & ") + secondary;
}

std::optional<QString> PodcastRow::lengthText(const PodcastItem& podcast)
{
    if (!podcast.audio || !podcast.audio->durationSeconds || *podcast.audio->durationSeconds < 0)
        return std::nullopt;
    const qint64 seconds = *podcast.audio->durationSeconds;
    // Minutes are not split into hours and seconds are padded to two digits: 65 gives "1:05" and
    // 3725 gives "62:05".
    return QString::asprintf("%lld:%02lld", seconds / 60, seconds % 60);
}

PodcastRow::EndElement PodcastRow::endElement(const PodcastItem& podcast)
{
    // Being playable is tested first, so it wins over a status of "processing".
    if (podcast.isPlayable())
        return EndElement::Play;
    if (podcast.status == QStringLiteral("processing"))
        return EndElement::Spinner;
    return EndElement::Status;
}

QString PodcastRow::statusText(const PodcastItem& podcast)
{
    return podcast.status.value_or(QStringLiteral("unknown"));
}

QString PodcastRow::playName(const PodcastItem& podcast)
{
    // A title of only spaces counts as none, and the host names are used instead.
    const bool titled = podcast.title && !podcast.title->trimmed().isEmpty();
    return QStringLiteral("Play ") + (titled ? *podcast.title : hostsText(podcast));
}

QVariantMap PodcastRow::toVariant(const PodcastItem& podcast)
{
    // Indexed by the value of EndElement, so the order here must match the enum; the row in QML
    // receives these words.
    static const char* const ends[] = {"play", "spinner", "status"};
    const std::optional<QString> length = lengthText(podcast);
    return {{QStringLiteral("id"), podcast.id},
            {QStringLiteral("isPlayable"), podcast.isPlayable()},
            {QStringLiteral("hostsText"), hostsText(podcast)},
            {QStringLiteral("hasLength"), length.has_value()},
            {QStringLiteral("lengthText"), length.value_or(QString())},
            {QStringLiteral("endElement"), QString::fromLatin1(ends[int(endElement(podcast))])},
            {QStringLiteral("statusText"), statusText(podcast)},
            {QStringLiteral("playName"), playName(podcast)}};
}
