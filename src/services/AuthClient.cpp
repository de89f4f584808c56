#include "services/AuthClient.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <QScopeGuard>
#include <qcoro/qcorosignal.h>

#include "foundation/Log.h"
#include "foundation/Scheduler.h"
#include "platform/SecretStore.h"
#include "services/AuthClientError.h"
#include "services/CappedReply.h"

namespace {

// A token this close to its end is refreshed before use rather than sent to be refused.
constexpr qint64 expiryMarginSeconds = 30;

qint64 nowSeconds()
{
    return Scheduler::shared().now().toSecsSinceEpoch();
}

// The service's own words for an error reply, in the shapes such services use.
QString errorMessage(const QJsonObject& body, int status)
{
    for (const char* key : {"msg", "error_description", "message", "error"}) {
        const QJsonValue value = body.value(QLatin1String(key));
        // Shown on the sign-in screen and logged: a message the size of a page is cut.
        if (const QString text = value.toString(); !text.isEmpty())
            return CappedReply::excerpt(text, text.toUtf8().size());
    }
    return QStringLiteral("The sign-in service answered with status %1").arg(status);
}

} // namespace

const QString AuthClient::sessionKey = QStringLiteral("session");

AuthClient::AuthClient(QNetworkAccessManager& network, SecretStore& store, QUrl url, QString apiKey, QObject* parent)
    : QObject(parent), m_network(network), m_store(store), m_url(std::move(url)), m_apiKey(apiKey.toUtf8())
{
}

QCoro::Task<std::optional<AuthSession>> AuthClient::initialSession()
{
    return storedSession();
}

QCoro::Task<AuthSession> AuthClient::session()
{
    return refresh(Refresh::IfExpiring);
}

QCoro::Task<AuthSession> AuthClient::refreshSession()
{
    return refresh(Refresh::Always);
}

QCoro::Task<> AuthClient::signInWithOTP(const QString& email, bool shouldCreateUser)
{
    // Request parts are built before co_await: GCC 12 cannot keep some temporaries in a coroutine frame.
    const QJsonObject body{{QStringLiteral("email"), email}, {QStringLiteral("create_user"), shouldCreateUser}};
    co_await post(QStringLiteral("/otp"), {}, body);
}

QCoro::Task<std::optional<AuthSession>> AuthClient::verifyOTP(const QString& email, const QString& code,
                                                              OtpType type, qint64 timeoutMs)
{
    const QJsonObject body{
        {QStringLiteral("email"), email}, {QStringLiteral("token"), code}, {QStringLiteral("type"), rawValue(type)}};
    // A sign-out still ending the user's sessions at the service would end the one opened here too.
    while (m_signOutsAtService > 0)
        co_await qCoro(this, &AuthClient::signOutReachedService);
    const QJsonObject reply = co_await post(QStringLiteral("/verify"), {}, body, {}, timeoutMs);
    const QJsonValue accessToken = reply.value(QLatin1String("access_token"));
    if (accessToken.isUndefined() || accessToken.isNull())
        co_return std::nullopt;
    const AuthSession session = sessionFrom(reply);
    setSession(session);
    emit authStateChanged(Event::SignedIn, session);
    co_await persist();
    co_return session;
}

QCoro::Task<> AuthClient::signOut()
{
    QPointer<AuthClient> self(this);
    co_await storedSession();
    if (!m_session)
        co_return;
    const AuthSession ending = *m_session;
    const bool refreshing = m_refresh != nullptr;
    // Signing out is local and immediate. A refresh under way is not waited for, however long the
    // service keeps it: its answer belongs to the session ended here and is dropped when it comes.
    setSession(std::nullopt);
    // From here a code to verify waits until the service has ended the user's sessions, or that
    // end would take the new session with it.
    ++m_signOutsAtService;
    const auto reachedService = qScopeGuard([self] {
        if (!self)
            return;
        --self->m_signOutsAtService;
        emit self->signOutReachedService();
    });
    // The keychain's removal goes out first, so that no write issued later can be overtaken by it.
    QCoro::Task<> forgetting = persist();
    emit authStateChanged(Event::SignedOut, std::nullopt);
    co_await std::move(forgetting);
    if (!self)
        co_return;

    std::optional<AuthClientError> failure;
    try {
        co_await endAtService(ending, refreshing);
    } catch (const AuthClientError& error) {
        // A session the service no longer knows is as signed out as it can be.
        if (!error.refusesSession())
            failure = error;
    }
    if (failure)
        throw *failure;
}

QCoro::Task<> AuthClient::endAtService(AuthSession ending, bool refreshTokenSpent)
{
    QPointer<AuthClient> self(this);
    QString token = ending.accessToken;
    // An expired access token cannot end the sessions: a new one is fetched for that alone and kept
    // nowhere. Not when a refresh under way has already spent the refresh token.
    if (isExpiring(ending) && !refreshTokenSpent) {
        try {
            token = (co_await exchange(ending.refreshToken)).accessToken;
        } catch (const AuthClientError&) {
            // The service hears the old token, and says whether it still knows the session.
        }
        if (!self)
            co_return;
    }
    const QUrlQuery global{{QStringLiteral("scope"), QStringLiteral("global")}};
    co_await post(QStringLiteral("/logout"), global, {}, token);
}

QCoro::Task<std::optional<AuthSession>> AuthClient::storedSession()
{
    if (!m_loaded && m_loading) {
        co_await qCoro(this, &AuthClient::sessionLoaded);
    } else if (!m_loaded) {
        m_loading = true;
        const SecretStore::Result kept = co_await m_store.read(sessionKey);
        m_loading = false;
        // A sign-in that finished during the read has the newer session.
        if (!m_loaded) {
            if (kept.status == SecretStore::Status::Unavailable)
                reportStorageProblem(kept.error);
            const Decoded<AuthSession> decoded = AuthSession::fromJson(QJsonDocument::fromJson(kept.data).object());
            if (kept.status == SecretStore::Status::Ok && decoded)
                m_session = *decoded;
            m_loaded = true;
        }
        emit sessionLoaded();
    }
    // A copy: QCoro hands a co_returned lvalue on with std::move, which would empty the member.
    co_return std::optional<AuthSession>(m_session);
}

QCoro::Task<AuthSession> AuthClient::refresh(Refresh when)
{
    co_await storedSession();
    // Asked while a refresh runs: its new session is newer than the one the caller saw.
    if (m_refresh)
        co_return co_await outcomeOf(m_refresh);
    if (!m_session)
        throw AuthClientError::sessionMissing();
    if (when == Refresh::IfExpiring && !isExpiring(*m_session))
        co_return AuthSession(*m_session);

    const RefreshPtr running = std::make_shared<RunningRefresh>();
    running->deadline = Scheduler::shared().monotonicMs() + deadlineMs;
    m_refresh = running;
    const quint64 generation = m_generation;
    try {
        running->session = co_await exchange(m_session->refreshToken);
    } catch (const AuthClientError& error) {
        running->failure = error;
    }

    if (generation != m_generation) {
        // Signed out, or in anew, while the refresh ran: its answer belongs to a session that is gone.
        running->session = m_session;
        running->failure = m_session ? std::nullopt : std::optional(AuthClientError::sessionMissing());
        endRefresh(*running);
    } else if (running->failure) {
        const bool refused = running->failure->refusesSession();
        if (refused)
            setSession(std::nullopt);
        endRefresh(*running);
        if (refused) {
            emit authStateChanged(Event::SignedOut, std::nullopt);
            co_await persist();
        }
    } else {
        setSession(running->session);
        endRefresh(*running);
        emit authStateChanged(Event::TokenRefreshed, running->session);
        co_await persist();
    }
    co_return co_await outcomeOf(running);
}

QCoro::Task<AuthSession> AuthClient::exchange(QString refreshToken)
{
    const QUrlQuery grant{{QStringLiteral("grant_type"), QStringLiteral("refresh_token")}};
    const QJsonObject body{{QStringLiteral("refresh_token"), refreshToken}};
    co_return sessionFrom(co_await post(QStringLiteral("/token"), grant, body));
}

QCoro::Task<AuthSession> AuthClient::outcomeOf(RefreshPtr running)
{
    while (!running->ended)
        co_await qCoro(this, &AuthClient::refreshEnded);
    if (running->failure)
        throw *running->failure;
    co_return AuthSession(*running->session);
}

void AuthClient::endRefresh(RunningRefresh& running)
{
    running.ended = true;
    m_refresh.reset();
    emit refreshEnded();
}

bool AuthClient::isExpiring(const AuthSession& session) const
{
    return !session.expiresAt || *session.expiresAt - expiryMarginSeconds <= nowSeconds();
}

void AuthClient::setSession(std::optional<AuthSession> session)
{
    m_session = std::move(session);
    m_loaded = true;
    ++m_generation;
}

QCoro::Task<> AuthClient::persist()
{
    QPointer<AuthClient> self(this);
    ++m_writes;
    SecretStore::Result result;
    if (m_session)
        result = co_await m_store.write(sessionKey, QJsonDocument(m_session->toJson()).toJson(QJsonDocument::Compact));
    else
        result = co_await m_store.remove(sessionKey);
    if (!self)
        co_return;
    --m_writes;
    emit writeEnded();
    if (result.status == SecretStore::Status::Unavailable)
        reportStorageProblem(result.error);
}

void AuthClient::keepSessionBeforeQuit()
{
    // The refresh's request ends by its deadline; until then the service's answer can still come.
    if (m_refresh)
        waitWhile([this] { return m_refresh != nullptr; }, m_refresh->deadline);
    waitWhile([this] { return m_refresh || m_writes > 0; }, Scheduler::shared().monotonicMs() + keychainWaitMs);
}

void AuthClient::waitWhile(const std::function<bool()>& busy, qint64 end)
{
    Scheduler& scheduler = Scheduler::shared();
    while (busy() && scheduler.monotonicMs() < end) {
        QEventLoop loop;
        connect(this, &AuthClient::refreshEnded, &loop, &QEventLoop::quit);
        connect(this, &AuthClient::writeEnded, &loop, &QEventLoop::quit);
        scheduler.schedule(end - scheduler.monotonicMs(), &loop, [&loop] { loop.quit(); });
        loop.exec();
    }
}

void AuthClient::reportStorageProblem(const QString& error)
{
    if (m_storageProblemReported)
        return;
    m_storageProblemReported = true;
    Log::line(QStringLiteral("Auth"),
        QStringLiteral("No Secret Service answers (%1): the session cannot be kept after Kelvora quits").arg(error));
}

QCoro::Task<QJsonObject> AuthClient::post(const QString& path, const QUrlQuery& query, const QJsonObject& body,
                                          const QString& bearerToken, qint64 timeoutMs)
{
    if (timeoutMs <= 0)
        throw AuthClientError(AuthClientError::Kind::Transport, TransportError::timedOut().description());
    QUrl url = m_url;
    url.setPath(m_url.path() + path);
    url.setQuery(query);
    QNetworkRequest request(url);
    // No redirects: one would carry the key, the token and the refresh token to whatever host it names.
    const CappedReply::Limits limits{replyCap, timeoutMs};
    CappedReply::prepare(request, limits);
    request.setRawHeader("apikey", m_apiKey);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    if (!bearerToken.isEmpty())
        request.setRawHeader("Authorization", "Bearer " + bearerToken.toUtf8());

    QNetworkReply* reply = m_network.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    const CappedReply::Transfer transfer = co_await CappedReply::read(reply, limits);
    reply->deleteLater();
    if (transfer.failure)
        throw AuthClientError(AuthClientError::Kind::Transport, transfer.failure->description());
    if (!transfer.statusCode)
        throw AuthClientError(AuthClientError::Kind::Transport, QStringLiteral("The sign-in service sent no HTTP reply"));
    const int status = *transfer.statusCode;
    const QJsonDocument document = QJsonDocument::fromJson(transfer.body);
    const QJsonObject answer = document.object();
    if (status < 200 || status > 299)
        throw AuthClientError(AuthClientError::Kind::Api, errorMessage(answer, status), status,
                              answer.value(QLatin1String("error_code")).toString());
    // Every answer but "No Content" is a JSON object, "{}" at the least: anything else is a reply
    // that broke off, which Qt may pass on as complete when it was sent in chunks.
    if (status != 204 && !document.isObject())
        throw AuthClientError(AuthClientError::Kind::Decoding,
                              QStringLiteral("The sign-in service's reply broke off or could not be read"));
    co_return answer;
}

AuthSession AuthClient::sessionFrom(const QJsonObject& reply) const
{
    const Decoded<AuthSession> decoded = AuthSession::fromJson(reply);
    if (!decoded)
        throw AuthClientError(AuthClientError::Kind::Decoding,
                              QStringLiteral("The sign-in service sent no usable session (%1)")
                                  .arg(decoded.error().description()));
    AuthSession session = *decoded;
    session.expiresAt = nowSeconds() + session.expiresIn;
    return session;
}
