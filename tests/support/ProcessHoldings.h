#pragma once

#include <QDir>
#include <QFile>
#include <QVector>
#include <ostream>
#include <unistd.h>
#include <xcb/res.h>

#include "platform/linux/XcbConnection.h"
#include "support/ProcessSockets.h"

// What a process holds of what the system has little of: its open file descriptors, the sockets
// among them, its threads, and its connections to the X server (which takes about 256 clients
// in all). Read from outside, as another program would see them.
//
// An HTTP session keeps connections to a server alive to use them again, and opens another
// while all of them are busy, up to its limit: how many it holds at a moment depends on how
// requests happened to overlap, and on when the server closed an idle one. Those to the port
// given as pooled are counted apart, and judged against that limit.
struct ProcessHoldings {
    // Qt's HTTP session opens at most this many connections to one server.
    static constexpr int pooledLimit = 6;

    int descriptors = 0;
    int sockets = 0;
    int threads = 0;
    int xClients = 0;
    // Connections to the pooled port, among the sockets.
    int pooled = 0;
    // What each socket is, and what each other descriptor is open on (a file, a pipe, an eventfd),
    // so that a report says which one came or stayed.
    QStringList socketKinds;
    QStringList otherKinds;
    QStringList threadNames;

    // Nothing of it more than in `other`, the pooled connections aside, and those within the
    // pool's limit.
    bool noMoreThan(const ProcessHoldings& other) const
    {
        return descriptors - pooled <= other.descriptors - other.pooled && sockets - pooled <= other.sockets - other.pooled &&
               threads <= other.threads && xClients <= other.xClients && pooled <= pooledLimit;
    }

    static ProcessHoldings of(qint64 pid, const XcbConnection& x, int pooledPort = 0)
    {
        ProcessHoldings held;
        const QString proc = QStringLiteral("/proc/%1/").arg(pid);
        const QDir descriptors(proc + QStringLiteral("fd"));
        for (const QString& descriptor : descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            ++held.descriptors;
            const QString target = ProcessSockets::linkTarget(descriptors.filePath(descriptor));
            if (!target.startsWith(QLatin1String("socket:")))
                held.otherKinds.append(target);
        }
        held.otherKinds.sort();
        for (const ProcessSockets::Socket& socket : ProcessSockets::of(pid)) {
            held.socketKinds.append(socket.kind);
            held.pooled += pooledPort > 0 && socket.isTcpTo(pooledPort);
        }
        held.socketKinds.sort();
        held.sockets = int(held.socketKinds.size());
        const QDir tasks(proc + QStringLiteral("task"));
        for (const QString& task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile name(tasks.filePath(task + QStringLiteral("/comm")));
            held.threadNames.append(name.open(QIODevice::ReadOnly) ? QString::fromUtf8(name.readAll().trimmed()) : task);
        }
        held.threadNames.sort();
        held.threads = int(held.threadNames.size());
        for (const uint32_t client : xClientProcesses(x))
            held.xClients += client == pid;
        return held;
    }

    // The process of each client of the X server, 0 where the server does not know it.
    static QVector<uint32_t> xClientProcesses(const XcbConnection& x)
    {
        xcb_connection_t* c = x.get();
        const ReplyPointer<xcb_res_query_clients_reply_t> clients(
            xcb_res_query_clients_reply(c, xcb_res_query_clients(c), nullptr));
        if (!clients)
            return {};
        QVector<xcb_res_client_id_spec_t> specs;
        for (auto it = xcb_res_query_clients_clients_iterator(clients.get()); it.rem > 0; xcb_res_client_next(&it))
            specs.append({it.data->resource_base, XCB_RES_CLIENT_ID_MASK_LOCAL_CLIENT_PID});
        QVector<uint32_t> processes(specs.size(), 0);
        const ReplyPointer<xcb_res_query_client_ids_reply_t> ids(xcb_res_query_client_ids_reply(
            c, xcb_res_query_client_ids(c, uint32_t(specs.size()), specs.constData()), nullptr));
        if (!ids)
            return processes;
        auto it = xcb_res_query_client_ids_ids_iterator(ids.get());
        for (; it.rem > 0; xcb_res_client_id_value_next(&it)) {
            for (qsizetype i = 0; i < specs.size(); ++i) {
                if (specs[i].client == it.data->spec.client && xcb_res_client_id_value_value_length(it.data) > 0)
                    processes[i] = *xcb_res_client_id_value_value(it.data);
            }
        }
        return processes;
    }
};

inline std::ostream& operator<<(std::ostream& out, const ProcessHoldings& held)
{
    return out << held.descriptors << " descriptors, " << held.sockets << " sockets, " << held.threads
               << " threads, " << held.xClients << " X clients, " << held.pooled
               << " pooled connections; sockets:\n  "
               << qPrintable(held.socketKinds.join(QStringLiteral("\n  "))) << "\nother descriptors:\n  "
               << qPrintable(held.otherKinds.join(QStringLiteral("\n  "))) << "\nthreads: "
               << qPrintable(held.threadNames.join(QStringLiteral(", ")));
}
