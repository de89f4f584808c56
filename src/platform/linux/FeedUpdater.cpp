/*
 * Fetches the feed, compares its version with the running one and tells the delegate the outcome.
 * checkForUpdates starts the coroutine check, which suspends during the transfer and then stops at
 * the first stage that fails: transfer, parsing, comparison. m_checking admits one check at a time
 * and feeds canCheckForUpdates. Without a delegate a check ends silently.
 */
#include "platform/linux/FeedUpdater.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>

#include "services/CappedReply.h"

const QString FeedUpdater::errorDomain = QStringLiteral("KelvoraUpdater");

namespace {

// Sent to the delegate together with errorDomain. upToDate is among them because finding nothing
// newer is reported as an error value too, though through didNotFindUpdate.
enum ErrorCode : qint64 { noFeed = 1, unreachable = 2, unreadable = 3, upToDate = 4 };

struct Feed {
    QVersionNumber version;
    UpdateItem item;
};

// The feed is a few hundred bytes; a check ends within a minute however slowly it comes. No
// redirects: the feed's address is the configured one, not whatever a server names.
constexpr CappedReply::Limits feedLimits{64 * 1024, 60000};

// Why the transfer brought no feed, if it did not.
std::optional<QString> unreachableReason(const CappedReply::Transfer& transfer)
{
    if (transfer.failure)
        return transfer.failure->description();
    if (!transfer.statusCode)
        return QStringLiteral("no HTTP reply");
    if (*transfer.statusCode < 200 || *transfer.statusCode > 299)
        return QStringLiteral("the server answered with status %1").arg(*transfer.statusCode);
    return std::nullopt;
}

std::optional<Feed> parseFeed(const QByteArray& body)
{
    // Malformed JSON or a top-level array gives an empty object, hence an empty version, which the
    // null test below turns away.
    const QJsonObject object = QJsonDocument::fromJson(body).object();
    const QString version = object.value(QLatin1String("version")).toString();
    // Parsing stops at the first part that is not numeric: "1.2.0-beta" compares as 1.2.0, while
    // the item keeps the full text.
    const QVersionNumber number = QVersionNumber::fromString(version);
    if (number.isNull())
        return std::nullopt;
    // A build that is missing or not a JSON string, such as the bare number 120, falls back to the
    // version text.
    UpdateItem item{version, object.value(QLatin1String("build")).toString(version), std::nullopt};
    const QUrl url(object.value(QLatin1String("url")).toString(), QUrl::StrictMode);
    if (url.isValid() && !url.isEmpty())
        item.fileURL = url;
    return Feed{number, item};
}

} // namespace

FeedUpdater::FeedUpdater(QNetworkAccessManager& network, std::optional<QUrl> feed, QVersionNumber currentVersion,
                         QObject* parent)
    : Updater(parent), m_network(network), m_feed(std::move(feed)), m_currentVersion(std::move(currentVersion))
{
}

void FeedUpdater::checkForUpdates()
{
    if (!m_feed) {
        abort(QStringLiteral("No update feed is configured"), noFeed);
        return;
    }
    if (!m_checking)
        check();
}

QCoro::Task<> FeedUpdater::check()
{
    // The updater may be destroyed while the coroutine is suspended. After co_await no member may
    // be touched until this guard has been tested.
    QPointer<FeedUpdater> self(this);
    setChecking(true);
    QNetworkRequest request(*m_feed);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    CappedReply::prepare(request, feedLimits);
    QNetworkReply* reply = m_network.get(request);
    const CappedReply::Transfer transfer = co_await CappedReply::read(reply, feedLimits);
    reply->deleteLater();
    if (!self)
        co_return;
    // Cleared before the delegate hears the result, so a delegate that starts another check in
    // response is not turned away.
    setChecking(false);
    if (const std::optional<QString> failure = unreachableReason(transfer)) {
        abort(QStringLiteral("The update feed could not be reached: ") + *failure, unreachable);
        co_return;
    }
    const std::optional<Feed> feed = parseFeed(transfer.body);
    if (!feed) {
        abort(QStringLiteral("The update feed could not be read"), unreadable);
        co_return;
    }
    if (!m_delegate)
        co_return;
    // Compared number by number, so 1.10.0 is above 1.9.0. An equal or older feed version counts
    // as up to date.
    if (feed->version > m_currentVersion)
        m_delegate->didFindValidUpdate(feed->item);
    else
        m_delegate->didNotFindUpdate({QStringLiteral("You're up to date."), errorDomain, upToDate});
}

void FeedUpdater::setChecking(bool checking)
{
    m_checking = checking;
    emit canCheckForUpdatesChanged();
}

void FeedUpdater::abort(const QString& description, qint64 code)
{
    if (m_delegate)
        m_delegate->didAbortWithError({description, errorDomain, code});
}
