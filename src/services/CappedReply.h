#pragma once

#include <QByteArray>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

#include "services/TransportError.h"

class QNetworkReply;
class QNetworkRequest;

// What one reply may cost its client: how many bytes of body are kept and how long the whole
// transfer may take. A server that trickles, stalls, breaks off or sends without end holds
// neither the caller nor its memory beyond these.
class CappedReply {
public:
    struct Limits {
        // The most body bytes kept: a reply that announces or brings more is aborted at once.
        qint64 maxBodyBytes = 0;
        // From the start of the read to the end of the transfer, on the program's Scheduler,
        // however slowly the bytes come; 0: none (the caller ends the transfer itself).
        qint64 deadlineMs = 0;
        // The most body bytes kept of a reply whose status is not 2xx, read only for a line of
        // the log; the rest is read and dropped, and counts towards the cap all the same. Such a
        // body that passes the cap, or announces more, is aborted there (past its head), and the
        // reply keeps its status: the transfer is no failure. Nothing: such a body is kept as
        // any other.
        std::optional<qint64> errorBodyBytes;
    };

    // How one transfer ended: no complete HTTP reply (failure), a reply that is not HTTP (no
    // status), or a complete HTTP reply with its body.
    struct Transfer {
        std::optional<TransportError> failure;
        std::optional<int> statusCode;
        // The body, or its head where `errorBodyBytes` applied.
        QByteArray body;
        // The length of the whole body, kept or not (of an error body cut at the cap: its
        // announced length, else what had arrived).
        qint64 bodySize = 0;
    };

    // What every request of the program's web clients carries: no redirects (one would carry
    // the request's key, token and body to whatever host it names; a 3xx comes back as it is),
    // and Qt's own idle limit no shorter than the deadline.
    static void prepare(QNetworkRequest& request, const Limits& limits);
    // Lets Qt hand on no more of `reply` than the client has read and a little ahead, so that a
    // cap is met close to where it lies however fast the bytes come. Called right after the
    // request is sent. (Qt's network thread still reads its socket without a bound and hands on
    // a body that has arrived whole: a main thread kept from running while a fast server sends
    // can still see a flood whole.)
    static void holdBack(QNetworkReply* reply);
    // Reads `reply` to its end within `limits`. A transport failure is a failure whatever status
    // arrived before it. The caller keeps the reply (and deletes it later).
    static QCoro::Task<Transfer> read(QNetworkReply* reply, Limits limits);

    // Why `reply`, finished after `bodyBytes` of body were read, brought no complete HTTP reply,
    // if it did not: whatever status arrived, a failure of the transport is one, and so is a body
    // shorter than its announced length (Qt takes a connection closed in the middle of a body for
    // the body's end).
    static std::optional<TransportError> failureOf(const QNetworkReply& reply, qint64 bodyBytes);

    // What a log line shows of a body's text: at most `maxCharacters`, then "… (<n> bytes)" with
    // the body's size when it is cut, here or before (a text of fewer bytes than the body is its
    // head only).
    static QString excerpt(const QString& text, qsizetype bodyBytes, qsizetype maxCharacters = 1000);
};
