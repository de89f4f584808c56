#pragma once

#include <QObject>
#include <QTimer>

#include <functional>

#include "Reply.h"

class QTcpSocket;

// Writes one streamed reply to its connection: the head and the first piece at once, then each
// further piece after the reply's pause, held back while the client does not read. It lives as
// long as the connection (a child of the socket) and reports to `note` what a test wants to know
// afterwards: "streamedPieces" (how many pieces were written) once the stream has ended, and
// "closedEarly" true when the client went away before the body's end.
class ReplyStream : public QObject {
    Q_OBJECT

public:
    using Note = std::function<void(const QString& key, const QJsonValue& value)>;

    // Starts writing at once.
    ReplyStream(QTcpSocket* socket, const Reply& reply, Note note);

private:
    void writeNext();
    // Goes on once a client that fell behind has taken what waited for it.
    void resume();
    void finish();
    void clientLeft();

    QTcpSocket* m_socket;
    Reply::Stream m_stream;
    Note m_note;
    QTimer m_pace;
    qsizetype m_written = 0;
    bool m_ended = false;
};
