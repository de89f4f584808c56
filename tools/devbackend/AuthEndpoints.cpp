/*
 * Signs users in by e-mailed code and keeps their sessions in memory. sendCode() stores a code
 * under the address, verify() trades it for an access and a refresh token, and refresh() trades
 * the latter for a new pair in the same session. The tokens are random text that carries no data;
 * the two token tables say which user and session each belongs to. The session id ties the pairs
 * of one sign-in together, which lets logout() end that sign-in and leave others alone.
 */
#include "AuthEndpoints.h"

#include <QDateTime>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QUuid>

#include <cstdio>

#include "DevBackendServer.h"

namespace {

// verify() only checks that the type is one of these; the choice does not change what happens.
const QSet<QString> verificationTypes{"email", "signup", "recovery", "magiclink"};

qint64 nowSeconds()
{
    return QDateTime::currentSecsSinceEpoch();
}

Reply authError(int status, const QString& code, const QString& message)
{
    return Reply::json(status, QJsonObject{{"code", status}, {"error_code", code}, {"msg", message}});
}

Reply invalidToken()
{
    return authError(401, "bad_jwt", "invalid JWT: unable to parse or verify signature, token is expired");
}

// A missing or malformed body becomes an empty object, so handlers see absent members rather than
// a parse error.
QJsonObject jsonBody(const Request& request)
{
    return QJsonDocument::fromJson(request.body).object();
}

// 32 random bytes as base64url.
QString randomToken()
{
    // Filled as 8 words of 4 bytes; the size has to stay a multiple of 4, or the last bytes would
    // be left uninitialized. 32 bytes make 43 characters without padding.
    QByteArray bytes(32, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(bytes.data()), bytes.size() / 4);
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QString sixDigitCode()
{
    // Zeros fill up short numbers, so 4217 becomes "004217" and the code has six digits even when
    // the number is small.
    return QStringLiteral("%1").arg(QRandomGenerator::system()->bounded(1000000), 6, 10, QLatin1Char('0'));
}

// An integer number of seconds from 0 up, or nothing.
std::optional<qint64> seconds(const QJsonValue& value)
{
    // Text and fractions such as 1.5 both yield -1 and are refused.
    const qint64 integer = value.toInteger(-1);
    if (!value.isDouble() || integer < 0 || double(integer) != value.toDouble())
        return std::nullopt;
    return integer;
}

} // namespace

AuthEndpoints::AuthEndpoints(DevBackendServer& server) : m_server(server)
{
    addRoutes();
    server.onReset([this] { reset(); });
}

void AuthEndpoints::addRoutes()
{
    // Such services refuse any request without their public key before looking at it.
    const auto withApiKey = [](std::function<Reply(const Request&)> handler) {
        // Captures the handler by value, since the router calls this wrapper long after
        // withApiKey() has returned.
        return [handler](const Request& request) {
            if (request.header("apikey").isEmpty())
                return Reply::json(401, QJsonObject{{"message", "No API key found in request"}});
            return handler(request);
        };
    };
    Router& router = m_server.router();
    router.add("POST", "/auth/v1/otp", withApiKey([this](const Request& r) { return sendCode(r); }));
    router.add("POST", "/auth/v1/verify", withApiKey([this](const Request& r) { return verify(r); }));
    router.add("POST", "/auth/v1/token", withApiKey([this](const Request& r) { return refresh(r); }));
    router.add("POST", "/auth/v1/logout", withApiKey([this](const Request& r) { return logout(r); }));
    router.add("GET", "/auth/v1/user", withApiKey([this](const Request& r) { return user(r); }));
    // Not wrapped, so this route answers without an "apikey" header.
    router.add("POST", "/_control/auth", [this](const Request& r) { return configure(r); });
}

// Signs everyone out and undoes configure(). m_nextSessionId goes on counting, so session ids are
// not reused after a reset.
void AuthEndpoints::reset()
{
    m_users.clear();
    m_codes.clear();
    m_accessTokens.clear();
    m_refreshTokens.clear();
    m_accessTokenLifetime = 3600;
    m_otpLifetime = 3600;
}

Reply AuthEndpoints::sendCode(const Request& request)
{
    const QJsonObject body = jsonBody(request);
    // Must be normalized exactly as in verify(), because the result is the key of both m_users and
    // m_codes.
    const QString email = body.value("email").toString().trimmed().toLower();
    if (!email.contains(u'@') || email.startsWith(u'@') || email.endsWith(u'@'))
        return authError(400, "validation_failed", "Unable to validate email address: invalid format");
    if (!m_users.contains(email)) {
        // Leaving out "create_user" counts as true; only an explicit false keeps an unknown
        // address from becoming a user.
        if (!body.value("create_user").toBool(true))
            return authError(422, "otp_disabled", "Signups not allowed for otp");
        const QString now = QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs);
        m_users.insert(email, {QUuid::createUuid().toString(QUuid::WithoutBraces), email, now});
    }
    const QString code = sixDigitCode();
    // Replaces an earlier code for the address, so just the latest one works.
    m_codes.insert(email, {code, nowSeconds() + m_otpLifetime});
    std::fprintf(stderr, "Sign-in code for %s: %s\n", qPrintable(email), qPrintable(code));
    m_server.annotate("otp", code);
    return Reply::json(200, QJsonObject{});
}

Reply AuthEndpoints::verify(const Request& request)
{
    const QJsonObject body = jsonBody(request);
    const QString email = body.value("email").toString().trimmed().toLower();
    const QString token = body.value("token").toString();
    if (email.isEmpty() || token.isEmpty() || !verificationTypes.contains(body.value("type").toString()))
        return authError(400, "validation_failed", "Verify requires an email, a token and a valid type");
    const auto pending = m_codes.constFind(email);
    // A wrong code leaves the pending one in place, so the user can try again with the right one.
    if (pending == m_codes.cend() || pending->code != token)
        return authError(403, "otp_expired", "Token has expired or is invalid");
    // Read before the erase, which invalidates `pending`. The code is used up even when it has
    // expired. With "<=", a lifetime of 0 is over in the very second the code is made.
    const bool expired = pending->expiresAt <= nowSeconds();
    m_codes.erase(pending);
    if (expired)
        return authError(403, "otp_expired", "Token has expired or is invalid");
    // The user exists: sendCode() adds the user before the code, and reset() clears both tables
    // together.
    return Reply::json(200, issueSession(m_users.value(email), m_nextSessionId++));
}

Reply AuthEndpoints::refresh(const Request& request)
{
    if (request.query().queryItemValue("grant_type") != "refresh_token")
        return authError(400, "unsupported_grant_type", "Unsupported grant type");
    const auto found = m_refreshTokens.find(jsonBody(request).value("refresh_token").toString());
    if (found == m_refreshTokens.end())
        return authError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    // Used tokens stay in the table so that a second attempt gets this answer and not "not found".
    if (found->used)
        return authError(400, "refresh_token_already_used", "Invalid Refresh Token: Already Used");
    // Set before issueSession() inserts into the same hash, since that may move the entries and
    // leave `found` dangling. Access tokens issued earlier in the session are not revoked and run
    // until they expire.
    found->used = true;
    const User* owner = userWithId(found->userId);
    if (!owner)
        return authError(400, "refresh_token_not_found", "Invalid Refresh Token: Refresh Token Not Found");
    return Reply::json(200, issueSession(*owner, found->sessionId));
}

Reply AuthEndpoints::logout(const Request& request)
{
    const AccessToken* token = accessTokenOf(request);
    if (!token)
        return invalidToken();
    const QString scope = request.query().queryItemValue("scope");
    // Copied first, because endSessions() can remove the very entry that `token` points to.
    const QString userId = token->userId;
    const qint64 session = token->sessionId;
    // Any scope other than "local" and "others", also a missing one, ends all sessions of the
    // user.
    if (scope == "local")
        endSessions(userId, [session](qint64 id) { return id == session; });
    else if (scope == "others")
        endSessions(userId, [session](qint64 id) { return id != session; });
    else
        endSessions(userId, [](qint64) { return true; });
    return Reply{204, {}, {}};
}

Reply AuthEndpoints::user(const Request& request) const
{
    const AccessToken* token = accessTokenOf(request);
    const User* owner = token ? userWithId(token->userId) : nullptr;
    if (!owner)
        return invalidToken();
    return Reply::json(200, userJson(*owner));
}

Reply AuthEndpoints::configure(const Request& request)
{
    const QJsonObject body = jsonBody(request);
    const auto accessTokenLifetime = seconds(body.value("accessTokenLifetime"));
    const auto otpLifetime = seconds(body.value("otpLifetime"));
    // Both values are checked before either is stored, so a refused request changes nothing.
    // Absent ones keep their current setting. Tokens and codes already issued keep their expiry,
    // which was fixed when they were made.
    if ((body.contains("accessTokenLifetime") && !accessTokenLifetime)
        || (body.contains("otpLifetime") && !otpLifetime))
        return Reply::error(400, "Lifetimes are whole numbers of seconds from 0 up");
    m_accessTokenLifetime = accessTokenLifetime.value_or(m_accessTokenLifetime);
    m_otpLifetime = otpLifetime.value_or(m_otpLifetime);
    return Reply::ok();
}

std::optional<QString> AuthEndpoints::userIdFor(const Request& request) const
{
    const AccessToken* token = accessTokenOf(request);
    return token ? std::optional(token->userId) : std::nullopt;
}

QJsonObject AuthEndpoints::userJson(const User& user)
{
    return {{"id", user.id}, {"aud", "authenticated"}, {"role", "authenticated"}, {"email", user.email},
            {"created_at", user.createdAt}};
}

// Adds a token pair under `sessionId`, which is new when verify() calls and unchanged when
// refresh() does. The refresh token has no expiry: it lasts until it is used, its session ends or
// a reset comes.
QJsonObject AuthEndpoints::issueSession(const User& user, qint64 sessionId)
{
    const QString accessToken = randomToken();
    const QString refreshToken = randomToken();
    const qint64 expiresAt = nowSeconds() + m_accessTokenLifetime;
    m_accessTokens.insert(accessToken, {user.id, sessionId, expiresAt});
    m_refreshTokens.insert(refreshToken, {user.id, sessionId, false});
    return {
        {"access_token", accessToken},
        {"token_type", "bearer"},
        {"expires_in", m_accessTokenLifetime},
        {"expires_at", expiresAt},
        {"refresh_token", refreshToken},
        {"user", userJson(user)},
    };
}

// The pointer leads into m_accessTokens and holds only until that table is changed. Null covers a
// missing header, an unknown token and an expired one alike.
const AuthEndpoints::AccessToken* AuthEndpoints::accessTokenOf(const Request& request) const
{
    const QString authorization = request.header("authorization");
    if (!authorization.startsWith("Bearer "))
        return nullptr;
    // Skips the 7 characters of "Bearer ".
    const auto found = m_accessTokens.constFind(authorization.mid(7));
    if (found == m_accessTokens.cend() || found->expiresAt <= nowSeconds())
        return nullptr;
    return &*found;
}

const AuthEndpoints::User* AuthEndpoints::userWithId(const QString& id) const
{
    // Goes through all users, since the table is keyed by e-mail and not by id.
    for (const User& user : m_users) {
        if (user.id == id)
            return &user;
    }
    return nullptr;
}

void AuthEndpoints::endSessions(const QString& userId, const std::function<bool(qint64 sessionId)>& ends)
{
    // One generic test serves both tables, as their entries share these two members. Without the
    // user check, the "others" scope would end the sessions of every other user as well.
    const auto ended = [&](const auto& entry) {
        return entry.value().userId == userId && ends(entry.value().sessionId);
    };
    m_accessTokens.removeIf(ended);
    m_refreshTokens.removeIf(ended);
}
