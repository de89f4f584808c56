#include "services/ChatService.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <algorithm>
#include <coroutine>
#include <exception>

#include "app/Configuration.h"
#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "foundation/Text.h"
#include "services/APIService.h"
#include "services/AuthClientError.h"
#include "services/AuthService.h"
#include "services/CappedReply.h"
#include "services/ChatServiceError.h"
#include "services/ChatStreamReader.h"
#include "services/TransportError.h"

namespace {

void log(const QString& message)
{
    Log::line(QStringLiteral("Chat"), message);
}

// Every failure this client meets (its own, the transport's, the session's) carries its
// description as what().
QString describe(const std::exception_ptr& error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& known) {
        return QString::fromUtf8(known.what());
    } catch (...) {
    }
    return QStringLiteral("unknown error");
}

QByteArray requestBody(const QList<ChatMessage>& messages, const std::optional<QString>& contentId)
{
    QJsonArray sent;
    for (const ChatMessage& message : messages) {
        const QJsonObject part{{QStringLiteral("type"), QStringLiteral("text")}, {QStringLiteral("text"), message.content}};
        sent.append(QJsonObject{{QStringLiteral("id"), message.id},
                                {QStringLiteral("role"), message.role},
                                {QStringLiteral("parts"), QJsonArray{part}}});
    }
    QJsonObject body{{QStringLiteral("messages"), sent}};
    if (contentId)
        body.insert(QStringLiteral("contentId"), *contentId);
    return QJsonDocument(body).toJson(QJsonDocument::Compact);
}

// co_await ReplyActivity{reply}: resumes at the reply's next sign of life (bytes, headers, its
// end), or when it is deleted.
struct ReplyActivity {
    QNetworkReply* reply;

    bool await_ready() const noexcept { return false; }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto connections = std::make_shared<QList<QMetaObject::Connection>>();
        auto resume = [handle, connections] {
            // The first signal resumes; the others of this wait are gone before the coroutine goes on.
            for (const QMetaObject::Connection& connection : std::exchange(*connections, {}))
                QObject::disconnect(connection);
            handle.resume();
        };
        connections->append(QObject::connect(reply, &QNetworkReply::readyRead, resume));
        connections->append(QObject::connect(reply, &QNetworkReply::metaDataChanged, resume));
        connections->append(QObject::connect(reply, &QNetworkReply::finished, resume));
        connections->append(QObject::connect(reply, &QObject::destroyed, resume));
    }
    void await_resume() const noexcept {}
};

// The reply of one request, for the time the coroutine works with it: its idle timer stops and
// a reply still running is aborted when the coroutine leaves it, whichever way.
class ChatTransfer {
public:
    ChatTransfer(QNetworkReply* reply, quint64& idleTimer) : m_reply(reply), m_idleTimer(idleTimer) {}
    ChatTransfer(const ChatTransfer&) = delete;
    ChatTransfer& operator=(const ChatTransfer&) = delete;
    ~ChatTransfer() { close(); }

    QNetworkReply* reply() const { return m_reply; }
    bool isAlive() const { return !m_reply.isNull(); }
    void close()
    {
        Scheduler::shared().cancel(std::exchange(m_idleTimer, 0));
        if (!m_reply)
            return;
        if (!m_reply->isFinished())
            m_reply->abort();
        m_reply->deleteLater();
        m_reply.clear();
    }

private:
    QPointer<QNetworkReply> m_reply;
    quint64& m_idleTimer;
};

} // namespace

QString ChatService::defaultBaseURL()
{
    return Configuration::address(Configuration::apiBaseUrl(), QStringLiteral("/api")).toString();
}

ChatService::ChatService(QNetworkAccessManager& network, AuthService& auth, QString baseURL, QObject* parent)
    : QObject(parent), m_network(network), m_auth(auth), m_baseURL(std::move(baseURL))
{
}

ChatService::~ChatService()
{
    // The task finds its exchange ended and leaves without touching this object.
    if (m_current) {
        m_current->ended = true;
        if (m_current->reply)
            m_current->reply->abort();
    }
}

// The operations

void ChatService::send(const QString& content, const std::optional<QString>& contentId)
{
    // One reply at a time: the running one, cancelled or not, is filed before the new question.
    if (m_current)
        endNow(*m_current);
    appendMessage(QStringLiteral("user"), content);
    setStreamingContent(QString());
    setIsLoading(true);
    setErrorMessage(std::nullopt);
    const auto exchange = std::make_shared<Exchange>();
    m_current = exchange;
    Scheduler::shared().later(this, [this, exchange, contentId] {
        if (!exchange->ended)
            run(exchange, m_messages, contentId);
    });
}

void ChatService::cancel()
{
    setIsLoading(false);
    if (!m_current)
        return;
    // A streaming reply is left to its reader, which stops at the stream's next line; a reply
    // still on its way has nothing to file and needs no more waiting for.
    if (m_current->streaming)
        m_current->cancelled = true;
    else
        endNow(*m_current);
}

void ChatService::clearMessages()
{
    if (!m_messages.isEmpty()) {
        m_messages.clear();
        emit messagesChanged();
    }
    setStreamingContent(QString());
    setErrorMessage(std::nullopt);
}

// The task

QCoro::Task<> ChatService::run(ExchangePtr exchange, QList<ChatMessage> messages, std::optional<QString> contentId)
{
    std::exception_ptr failure;
    try {
        co_await streamChat(exchange, messages, contentId, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || exchange->ended)
        co_return;
    exchange->ended = true;
    if (m_current == exchange)
        m_current.reset();
    setErrorMessage(describe(failure));
    setIsLoading(false);
}

QCoro::Task<> ChatService::streamChat(ExchangePtr exchange, QList<ChatMessage> messages,
                                      std::optional<QString> contentId, bool isRetry)
{
    const QUrl url(m_baseURL + QStringLiteral("/chat"), QUrl::StrictMode);
    if (!url.isValid() || url.isRelative())
        throw ChatServiceError::invalidURL();
    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json");
    // A redirect would carry the bearer token to whatever host it names: a 3xx is a server error.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    // The session's own idle limit counts bytes, not lines; it must not end a reply before ours does.
    request.setTransferTimeout(int(2 * idleTimeoutMs));
    try {
        const QString token = co_await m_auth.currentAccessToken();
        request.setRawHeader("Authorization", "Bearer " + token.toUtf8());
    } catch (const AuthClientError& error) {
        log(QStringLiteral("Warning: Failed to get auth session: ") + error.description());
    }
    if (exchange->ended)
        co_return;

    log(QStringLiteral("Sending request to ") + url.toString());
    ChatTransfer transfer(m_network.post(request, requestBody(messages, contentId)), exchange->idleTimer);
    CappedReply::holdBack(transfer.reply());
    exchange->reply = transfer.reply();
    exchange->timedOut = false;
    restartIdleTimer(exchange);
    const std::optional<int> status = co_await statusOf(exchange, transfer.reply());
    if (!status)
        co_return;
    log(QStringLiteral("Response status: %1").arg(*status));
    if (*status == 401) {
        transfer.close();
        log(QStringLiteral("Unauthorized - token may be expired"));
        // The first attempt ends a failed retry, this one included, and signs out.
        if (isRetry)
            throw ChatServiceError::unauthorized();
        co_await retryAfterRefresh(exchange, messages, contentId);
        co_return;
    }
    if (*status != 200)
        throw ChatServiceError::serverError(*status);
    co_await readLines(exchange, transfer.reply());
}

QCoro::Task<> ChatService::retryAfterRefresh(ExchangePtr exchange, QList<ChatMessage> messages,
                                             std::optional<QString> contentId)
{
    log(QStringLiteral("Attempting token refresh..."));
    std::exception_ptr failure;
    try {
        co_await m_auth.refreshSession(true);
        if (exchange->ended)
            co_return;
        co_await streamChat(exchange, messages, contentId, true);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure || exchange->ended)
        co_return;
    log(QStringLiteral("Token refresh failed: ") + describe(failure));
    startSignOut();
    throw ChatServiceError::unauthorized();
}

QCoro::Task<std::optional<int>> ChatService::statusOf(ExchangePtr exchange, QNetworkReply* reply)
{
    const QPointer<QNetworkReply> alive(reply);
    for (;;) {
        const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        if (status.isValid() && status.toInt() == 200)
            co_return status.toInt();
        if (status.isValid()) {
            // A refusal is read to its end, so that its connection is left in order, but no
            // further than its cap; its status is the answer, however its body ends.
            co_await CappedReply::read(reply, {refusalCap, 0});
            if (exchange->ended)
                co_return std::nullopt;
            if (exchange->timedOut)
                throw TransportError::timedOut();
            co_return status.toInt();
        }
        if (reply->isFinished()) {
            if (exchange->timedOut)
                throw TransportError::timedOut();
            if (reply->error() != QNetworkReply::NoError)
                throw TransportError(reply->error(), reply->errorString());
            throw ChatServiceError::invalidResponse();
        }
        co_await ReplyActivity{reply};
        if (exchange->ended)
            co_return std::nullopt;
        if (!alive)
            throw TransportError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    }
}

QCoro::Task<> ChatService::readLines(ExchangePtr exchange, QNetworkReply* reply)
{
    const QPointer<QNetworkReply> alive(reply);
    ChatStreamReader reader;
    qint64 received = 0;
    exchange->streaming = true;
    for (;;) {
        const QByteArray arrived = reply->readAll();
        received += arrived.size();
        const QList<QByteArray> lines = reader.append(arrived);
        const auto tooLong = [](const QByteArray& line) { return line.size() > maxLineBytes; };
        if (reader.pendingBytes() > maxLineBytes || std::any_of(lines.begin(), lines.end(), tooLong))
            throw TransportError::tooLarge(maxLineBytes);
        for (const QByteArray& line : lines) {
            const bool goesOn = handleLine(exchange, line);
            if (exchange->ended)
                co_return;
            if (!goesOn) {
                complete(*exchange);
                co_return;
            }
        }
        if (reply->isFinished())
            break;
        co_await ReplyActivity{reply};
        if (exchange->ended)
            co_return;
        if (!alive)
            throw TransportError(QNetworkReply::OperationCanceledError, QStringLiteral("Operation canceled"));
    }
    // The user has stopped this reply: however it ends now, what arrived is filed and no failure
    // is reported a minute after the user moved on.
    if (exchange->cancelled) {
        complete(*exchange);
        co_return;
    }
    if (exchange->timedOut)
        throw TransportError::timedOut();
    if (reply->error() != QNetworkReply::NoError)
        throw TransportError(reply->error(), reply->errorString());
    if (const std::optional<TransportError> failure = CappedReply::failureOf(*reply, received))
        throw *failure;
    if (const std::optional<QByteArray> last = reader.takeRest()) {
        handleLine(exchange, *last);
        if (exchange->ended)
            co_return;
    }
    complete(*exchange);
}

bool ChatService::handleLine(const ExchangePtr& exchange, const QByteArray& line)
{
    if (exchange->cancelled)
        return false;
    restartIdleTimer(exchange);
    const ChatStreamReader::Line read = ChatStreamReader::read(line);
    if (read.kind == ChatStreamReader::Line::Kind::End)
        return false;
    if (read.kind == ChatStreamReader::Line::Kind::Piece && !read.piece.isEmpty()) {
        // The published text shares the reply's buffer; letting go of it first lets the reply grow
        // in place, where it would otherwise be copied whole for every piece of a long answer.
        m_streamingContent = QString();
        exchange->accumulated += read.piece;
        m_streamingContent = exchange->accumulated;
        emit streamingContentChanged();
    }
    return true;
}

void ChatService::restartIdleTimer(const ExchangePtr& exchange)
{
    Scheduler& scheduler = Scheduler::shared();
    scheduler.cancel(exchange->idleTimer);
    QNetworkReply* reply = exchange->reply;
    exchange->idleTimer = scheduler.schedule(idleTimeoutMs, reply, [weak = std::weak_ptr(exchange), reply] {
        if (const ExchangePtr timedOut = weak.lock())
            timedOut->timedOut = true;
        reply->abort();
    });
}

void ChatService::complete(Exchange& exchange)
{
    exchange.ended = true;
    if (m_current.get() == &exchange)
        m_current.reset();
    if (!exchange.accumulated.isEmpty())
        appendMessage(QStringLiteral("assistant"), exchange.accumulated);
    setStreamingContent(QString());
    setIsLoading(false);
}

void ChatService::endNow(Exchange& exchange)
{
    complete(exchange);
    if (exchange.reply)
        exchange.reply->abort();
}

void ChatService::startSignOut()
{
    // Its own task on a later turn: the caller hears "Please log in again" without waiting for it.
    Scheduler::shared().later(this, [this] { m_auth.signOut(); });
}

// Published state

void ChatService::appendMessage(const QString& role, const QString& content)
{
    m_messages.append(ChatMessage{{}, Text::newUuidText(), role, content, Scheduler::shared().now()});
    emit messagesChanged();
}

void ChatService::setIsLoading(bool value)
{
    if (m_isLoading == value)
        return;
    m_isLoading = value;
    emit isLoadingChanged();
}

void ChatService::setErrorMessage(const std::optional<QString>& value)
{
    if (m_errorMessage == value)
        return;
    m_errorMessage = value;
    emit errorMessageChanged();
}

void ChatService::setStreamingContent(const QString& value)
{
    if (m_streamingContent == value)
        return;
    m_streamingContent = value;
    emit streamingContentChanged();
}
