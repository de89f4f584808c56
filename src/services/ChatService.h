#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <memory>
#include <optional>
#include <qcoro/qcorotask.h>

#include "models/ChatMessage.h"

class AuthService;
class QNetworkAccessManager;
class QNetworkReply;

// One conversation with the backend's chat endpoint ("<baseURL>/chat"), optionally about one
// library item. Each `send` files the user's message and sends the whole conversation; the
// assistant's reply streams in line by line, is published as it grows (`streamingContent`) and
// is filed as an assistant message when it ends.
//
// One reply at a time: a new `send` ends the running one at once, filing what had arrived. A
// `cancel` ends loading at once; a reply already streaming is filed when its stream next speaks
// (a line or its end; a silent one at its timeout, without a failure), so that nothing of the
// stream is read past the cancel. A reply that sends
// no line for 60 s is ended as timed out, however long it has run, and one whose line grows past
// `maxLineBytes` is ended as too large.
// An unauthorised reply gets one forced token refresh and one retry; when the refresh or the
// retry fails, the session cannot be trusted and the user is signed out.
//
// Everything runs on the main thread.
class ChatService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString errorMessage READ errorMessageOrEmpty NOTIFY errorMessageChanged)
    Q_PROPERTY(QString streamingContent READ streamingContent NOTIFY streamingContentChanged)

public:
    static constexpr qint64 idleTimeoutMs = 60000;
    // A line of the stream is one piece of the reply; the longest seen bring a few megabytes of
    // text at once. A longer one ends the reply with an error rather than fill the memory.
    static constexpr qint64 maxLineBytes = 16 * 1024 * 1024;
    // What is read of a refusal (any status but 200) before its connection is dropped: its body
    // is never used.
    static constexpr qint64 refusalCap = 64 * 1024;

    // The backend's API address: Configuration::apiBaseUrl() and "/api".
    static QString defaultBaseURL();

    ChatService(QNetworkAccessManager& network, AuthService& auth, QString baseURL, QObject* parent = nullptr);
    ~ChatService() override;

    const QList<ChatMessage>& messages() const { return m_messages; }
    bool isLoading() const { return m_isLoading; }
    const std::optional<QString>& errorMessage() const { return m_errorMessage; }
    QString errorMessageOrEmpty() const { return m_errorMessage.value_or(QString()); }
    // The reply received so far; kept after a failure, emptied when the reply is filed.
    const QString& streamingContent() const { return m_streamingContent; }
    const QString& baseURL() const { return m_baseURL; }

    // Files the user's message and, on a later turn, starts the request for the reply.
    void send(const QString& content, const std::optional<QString>& contentId = std::nullopt);
    // Loading ends now, with no error; what arrived of the reply is filed at its stream's next
    // line or end, and its connection is closed then.
    Q_INVOKABLE void cancel();
    // Forgets the conversation (a running reply goes on).
    Q_INVOKABLE void clearMessages();

signals:
    void messagesChanged();
    void isLoadingChanged();
    void errorMessageChanged();
    void streamingContentChanged();

private:
    // One send's reply: the transfer under way and what arrived of it. Once `ended` (filed, failed,
    // or overtaken by a newer send) it changes nothing of the service. A `cancelled` one is still
    // the running reply until its reader files it.
    struct Exchange {
        QPointer<QNetworkReply> reply;
        QString accumulated;
        quint64 idleTimer = 0;
        bool timedOut = false;
        bool streaming = false;
        bool cancelled = false;
        bool ended = false;
    };
    using ExchangePtr = std::shared_ptr<Exchange>;

    QCoro::Task<> run(ExchangePtr exchange, QList<ChatMessage> messages, std::optional<QString> contentId);
    // One request and its streamed reply; throws ChatServiceError or the transport's error.
    QCoro::Task<> streamChat(ExchangePtr exchange, QList<ChatMessage> messages, std::optional<QString> contentId,
                             bool isRetry);
    QCoro::Task<> retryAfterRefresh(ExchangePtr exchange, QList<ChatMessage> messages,
                                    std::optional<QString> contentId);
    // Waits for the reply's status (and for the end of a reply other than 200); nothing when the
    // exchange ended meanwhile.
    QCoro::Task<std::optional<int>> statusOf(ExchangePtr exchange, QNetworkReply* reply);
    QCoro::Task<> readLines(ExchangePtr exchange, QNetworkReply* reply);
    // False when the reply ends at this line (its end marker, or a cancel), unread.
    bool handleLine(const ExchangePtr& exchange, const QByteArray& line);
    static void restartIdleTimer(const ExchangePtr& exchange);
    // The finishing step: the exchange ends, the reply received so far is filed, if any, and
    // loading ends.
    void complete(Exchange& exchange);
    // The finishing step now, and the transfer closed.
    void endNow(Exchange& exchange);
    void startSignOut();

    void appendMessage(const QString& role, const QString& content);
    void setIsLoading(bool value);
    void setErrorMessage(const std::optional<QString>& value);
    void setStreamingContent(const QString& value);

    QNetworkAccessManager& m_network;
    AuthService& m_auth;
    QString m_baseURL;

    QList<ChatMessage> m_messages;
    bool m_isLoading = false;
    std::optional<QString> m_errorMessage;
    QString m_streamingContent;
    // The running reply (the current task), if any.
    ExchangePtr m_current;
};
