#pragma once

#include <QDir>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QRegularExpression>
#include <QStringList>
#include <unistd.h>

// The sockets a process holds, each named by what it is: a TCP connection and the port it
// reaches, a unix socket and the path it is bound or connected to, a netlink socket. Read from
// outside, as another program would see them (/proc and `ss`).
class ProcessSockets {
public:
    struct Socket {
        QString inode;
        QString kind;
        // For a TCP connection, the port at its other end.
        int remotePort = 0;

        bool isTcpTo(int port) const { return kind.startsWith(QLatin1String("TCP")) && remotePort == port; }
    };

    static QList<Socket> of(qint64 pid)
    {
        const QString proc = QStringLiteral("/proc/%1/").arg(pid);
        QHash<QString, Socket> known;
        for (const char* table : {"tcp", "tcp6"})
            readInetTable(proc + "net/" + table, QStringLiteral("TCP"), known);
        for (const char* table : {"udp", "udp6"})
            readInetTable(proc + "net/" + table, QStringLiteral("UDP"), known);
        readUnixSockets(proc + "net/unix", known);
        readNetlinkSockets(proc + "net/netlink", known);

        QList<Socket> sockets;
        const QDir descriptors(proc + QStringLiteral("fd"));
        for (const QString& descriptor : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            const QRegularExpressionMatch socket =
                QRegularExpression(QStringLiteral("^socket:\\[(\\d+)\\]$")).match(linkTarget(descriptors.filePath(descriptor)));
            if (!socket.hasMatch())
                continue;
            const QString inode = socket.captured(1);
            sockets.append(known.value(inode, Socket{inode, QStringLiteral("socket of another kind"), 0}));
        }
        return sockets;
    }

    // What a /proc link names, such as "socket:[1234]", "pipe:[5678]" or a file's path.
    static QString linkTarget(const QString& link)
    {
        char target[4096];
        const ssize_t length = ::readlink(QFile::encodeName(link).constData(), target, sizeof target);
        return length > 0 ? QString::fromLocal8Bit(target, qsizetype(length)) : QString();
    }

private:
    static QList<QStringList> rows(const QString& path)
    {
        QFile file(path);
        QList<QStringList> rows;
        if (!file.open(QIODevice::ReadOnly))
            return rows;
        const QList<QByteArray> lines = file.readAll().split('\n');
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QStringList fields = QString::fromLocal8Bit(lines[i]).split(u' ', Qt::SkipEmptyParts);
            if (!fields.isEmpty())
                rows.append(fields);
        }
        return rows;
    }

    // "0100007F:1F90" is 127.0.0.1:8080; an IPv6 address is written in four little-endian words.
    static int portOf(const QString& address) { return address.section(u':', 1).toInt(nullptr, 16); }

    static void readInetTable(const QString& path, const QString& protocol, QHash<QString, Socket>& known)
    {
        static const QHash<QString, QString> states{{"01", "established"}, {"06", "in TIME_WAIT"},
                                                    {"07", "closed"},       {"08", "closing (CLOSE_WAIT)"},
                                                    {"0A", "listening"}};
        for (const QStringList& row : rows(path)) {
            if (row.size() < 10)
                continue;
            const int local = portOf(row[1]);
            const int remote = portOf(row[2]);
            const QString state = states.value(row[3], QStringLiteral("in state ") + row[3]);
            known.insert(row[9], {row[9],
                                  QStringLiteral("%1 from port %2 to port %3, %4").arg(protocol).arg(local).arg(remote).arg(state),
                                  remote});
        }
    }

    // A unix socket is named by its own path, or else by its peer's: a client's end has no path,
    // the server's end it reaches has one. `ss` knows each socket's peer.
    static void readUnixSockets(const QString& path, QHash<QString, Socket>& known)
    {
        QHash<QString, QString> paths;
        for (const QStringList& row : rows(path)) {
            if (row.size() >= 7)
                known.insert(row[6], {row[6], QStringLiteral("unix socket"), 0});
            if (row.size() >= 8)
                paths.insert(row[6], row[7]);
        }
        QHash<QString, QString> peers;
        QHash<QString, QString> owners;
        QProcess ss;
        ss.start(QStringLiteral("ss"), {"-xapn"});
        ss.waitForFinished(10000);
        const QList<QByteArray> lines = ss.readAllStandardOutput().split('\n');
        for (const QByteArray& line : lines) {
            const QStringList fields = QString::fromLocal8Bit(line).split(u' ', Qt::SkipEmptyParts);
            if (fields.size() < 8 || fields[0] == QLatin1String("Netid"))
                continue;
            peers.insert(fields[5], fields[7]);
            if (fields.size() > 8)
                owners.insert(fields[5], fields[8]);
        }
        for (Socket& socket : known) {
            if (socket.kind != QLatin1String("unix socket"))
                continue;
            const QString peer = peers.value(socket.inode);
            if (paths.contains(socket.inode))
                socket.kind += QStringLiteral(" at ") + paths.value(socket.inode);
            else if (paths.contains(peer))
                socket.kind += QStringLiteral(" to ") + paths.value(peer);
            else if (!peer.isEmpty() && peer != QLatin1String("0") && peer != QLatin1String("*"))
                socket.kind += QStringLiteral(" paired with ") + owners.value(peer, QStringLiteral("socket ") + peer);
        }
    }

    static void readNetlinkSockets(const QString& path, QHash<QString, Socket>& known)
    {
        for (const QStringList& row : rows(path)) {
            if (row.size() >= 10)
                known.insert(row.last(), {row.last(), QStringLiteral("netlink socket of protocol ") + row[1], 0});
        }
    }
};
