#include "ReplyStream.h"

#include <QJsonValue>
#include <QTcpSocket>

namespace {

// What may wait in the socket for a client that reads slowly before the stream holds back, as a
// server's full socket would.
constexpr qint64 backlogLimitBytes = 256 * 1024;

} // namespace

ReplyStream::ReplyStream(QTcpSocket* socket, const Reply& reply, Note note)
    : QObject(socket), m_socket(socket), m_stream(*reply.stream), m_note(std::move(note))
{
    connect(socket, &QTcpSocket::disconnected, this, &ReplyStream::clientLeft);
    // Queued: flush() reports bytes written from inside writeNext(), and a nested writeNext() would
    // send the next piece without its pause and end the stream a second time.
    connect(socket, &QTcpSocket::bytesWritten, this, &ReplyStream::resume, Qt::QueuedConnection);
    m_pace.setInterval(m_stream.pauseMs);
    connect(&m_pace, &QTimer::timeout, this, &ReplyStream::writeNext);
    socket->write(reply.serialized());
    writeNext();
    if (!m_ended)
        m_pace.start();
}

void ReplyStream::writeNext()
{
    if (m_socket->bytesToWrite() > backlogLimitBytes) {
        m_pace.stop();
        return;
    }
    if (m_written < m_stream.count()) {
        const QByteArray& piece = m_stream.piece(m_written++);
        m_socket->write(m_stream.length ? piece : Reply::chunk(piece));
        // Out now, so that the client sees each piece at its own time.
        m_socket->flush();
    }
    if (m_written == m_stream.count())
        finish();
}

void ReplyStream::resume()
{
    if (!m_ended && !m_pace.isActive() && m_socket->bytesToWrite() <= backlogLimitBytes) {
        writeNext();
        if (!m_ended)
            m_pace.start();
    }
}

void ReplyStream::finish()
{
    m_pace.stop();
    m_ended = true;
    m_note("streamedPieces", m_written);
    switch (m_stream.end) {
    case Reply::Stream::End::Complete:
        if (!m_stream.length)
            m_socket->write(Reply::lastChunk());
        disconnect(m_socket, &QTcpSocket::disconnected, this, &ReplyStream::clientLeft);
        break;
    case Reply::Stream::End::Stall:
        break;
    case Reply::Stream::End::Drop:
        // One pause later, as a connection is lost while the client waits for more.
        disconnect(m_socket, &QTcpSocket::disconnected, this, &ReplyStream::clientLeft);
        QTimer::singleShot(m_stream.pauseMs, this, [socket = m_socket] { socket->disconnectFromHost(); });
        break;
    }
}

void ReplyStream::clientLeft()
{
    m_pace.stop();
    if (!m_ended)
        m_note("streamedPieces", m_written);
    m_note("closedEarly", true);
}
