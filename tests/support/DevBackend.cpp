/*
 * Runs the backend as a child process and talks to it over loopback HTTP. Launching reads the
 * process's first output line to learn its address, and requests are built on that address.
 * Blocking requests pass through start and then wait, which spins a local event loop until the
 * reply finishes or the time limit passes. The control requests for journal, script and reset
 * share that path and also expect status 200. Failures are recorded as non-fatal test failures, so
 * callers still get a value back, often an empty one.
 */
#include "support/DevBackend.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QNetworkProxy>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/types.h>

#include "BuildOutputs.h"

namespace {

constexpr int timeoutMs = 10000;

} // namespace

QByteArray DevBackend::Response::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    }
    return {};
}

QJsonValue DevBackend::Response::json() const
{
    // Text that fails to parse gives a null document, which is neither object nor array, so it
    // ends as undefined too.
    const QJsonDocument document = QJsonDocument::fromJson(body);
    if (document.isObject())
        return document.object();
    if (document.isArray())
        return document.array();
    return QJsonValue(QJsonValue::Undefined);
}

DevBackend::DevBackend(quint16 port)
{
    // The backend is on loopback: a proxy from the environment must not sit in between.
    m_network.setProxy(QNetworkProxy::NoProxy);
    launch(port);
}

DevBackend::~DevBackend()
{
    if (m_process.state() != QProcess::NotRunning)
        stop();
}

void DevBackend::launch(quint16 port)
{
    // Request log lines go to the test's own stderr; stdout carries the "Listening" line.
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral(KELVORA_DEVBACKEND_BINARY), {"--port", QString::number(port)});
    // One deadline covers the whole loop: each wait gets only the time left, so output arriving in
    // pieces without a newline cannot stretch the limit.
    const QDeadlineTimer deadline(timeoutMs);
    while (!m_process.canReadLine()) {
        if (!m_process.waitForReadyRead(int(deadline.remainingTime()))) {
            ADD_FAILURE() << "kelvora-devbackend did not report its port: " << qPrintable(m_process.errorString());
            return;
        }
    }
    static const QRegularExpression listening(QStringLiteral("^Listening on (http://127\\.0\\.0\\.1:\\d+)\\n$"));
    const QString line = QString::fromUtf8(m_process.readLine());
    const auto match = listening.match(line);
    if (!match.hasMatch()) {
        ADD_FAILURE() << "Unexpected first line from kelvora-devbackend: " << qPrintable(line);
        return;
    }
    m_baseUrl = QUrl(match.captured(1));
}

bool DevBackend::stop(int signal)
{
    if (m_process.state() == QProcess::NotRunning)
        return false;
    ::kill(pid_t(m_process.processId()), signal);
    if (!m_process.waitForFinished(timeoutMs)) {
        ADD_FAILURE() << "kelvora-devbackend did not end within 10 s of signal " << signal;
        m_process.kill();
        m_process.waitForFinished();
        return false;
    }
    // A process killed by the signal itself counts as a crash exit, so true requires the backend
    // to catch the signal and exit with 0.
    return m_process.exitStatus() == QProcess::NormalExit && m_process.exitCode() == 0;
}

QJsonArray DevBackend::journal()
{
    return control("GET", "/_control/journal").json().toArray();
}

QJsonArray DevBackend::journal(const QString& path)
{
    QJsonArray matching;
    for (const QJsonValue& entry : journal()) {
        if (entry[QLatin1String("path")] == path)
            matching.append(entry);
    }
    return matching;
}

QStringList DevBackend::sentTexts(const QString& path, const QString& key)
{
    QStringList texts;
    // A body without the key, or one that is not JSON, adds an empty string, so the list keeps one
    // element per request.
    for (const QJsonValue& request : journal(path))
        texts.append(QJsonDocument::fromJson(request[QLatin1String("body")].toString().toUtf8())[key].toString());
    return texts;
}

QJsonValue DevBackend::latestWith(const QString& path, const QString& key)
{
    // Written by the polling lambda on each try. After a timeout it holds the last entry seen
    // without the key, or null when there was no request.
    QJsonValue entry;
    const bool found = QTest::qWaitFor(
        [&] {
            const QJsonArray entries = journal(path);
            entry = entries.isEmpty() ? QJsonValue() : entries.last();
            return !entry[key].isUndefined();
        },
        timeoutMs);
    if (!found)
        ADD_FAILURE() << "No request to " << qPrintable(path) << " was noted with " << qPrintable(key);
    return entry;
}

QString DevBackend::lastSignInCode()
{
    const QJsonArray sent = journal(QStringLiteral("/auth/v1/otp"));
    return sent.isEmpty() ? QString() : sent.last()[QLatin1String("otp")].toString();
}

void DevBackend::script(const QJsonObject& script)
{
    control("POST", "/_control/script", QJsonDocument(script).toJson(QJsonDocument::Compact));
}

void DevBackend::reset()
{
    control("POST", "/_control/reset");
}

DevBackend::Response DevBackend::control(const QByteArray& verb, const QString& path, const QByteArray& body)
{
    Response response = send(verb, path, body);
    // A non-fatal check: the response is still returned, and journal turns a body that is not an
    // array into an empty one.
    EXPECT_EQ(response.status, 200) << verb.constData() << " " << qPrintable(path) << ": "
                                    << response.body.constData();
    return response;
}

QNetworkReply* DevBackend::start(const QByteArray& verb, const QString& pathAndQuery, const QByteArray& body,
                                 const Headers& headers)
{
    QNetworkRequest request(QUrl(m_baseUrl.toString() + pathAndQuery));
    for (const auto& [name, value] : headers)
        request.setRawHeader(name, value);
    return m_network.sendCustomRequest(request, verb, body);
}

DevBackend::Response DevBackend::send(const QByteArray& verb, const QString& pathAndQuery, const QByteArray& body,
                                      const Headers& headers)
{
    return wait(start(verb, pathAndQuery, body, headers));
}

DevBackend::Response DevBackend::wait(QNetworkReply* reply)
{
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        // Ends the loop without finishing the reply, which is why isFinished is asked again below
        // to tell a timeout from an answer.
        QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
        loop.exec();
    }
    Response response;
    if (!reply->isFinished()) {
        ADD_FAILURE() << "No answer within 10 s to " << qPrintable(reply->url().toString());
        reply->abort();
    } else {
        // Without an HTTP answer, as on a refused connection, the status attribute is invalid and
        // toInt gives 0. An error status such as 404 keeps its number and body.
        response = {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
                    reply->rawHeaderPairs()};
    }
    reply->deleteLater();
    return response;
}
