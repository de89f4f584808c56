#pragma once

#include <QDir>
#include <QFile>
#include <QVector>
#include <ostream>
#include <unistd.h>
#include <xcb/res.h>

#include "platform/linux/XcbConnection.h"

// What a process holds of what the system has little of: its open file descriptors, the sockets
// among them, its threads, and its connections to the X server (which takes about 256 clients
// in all). Read from outside, as another program would see them.
struct ProcessHoldings {
    int descriptors = 0;
    int sockets = 0;
    int threads = 0;
    int xClients = 0;

    // Nothing of it more than in `other`.
    bool noMoreThan(const ProcessHoldings& other) const
    {
        return descriptors <= other.descriptors && sockets <= other.sockets && threads <= other.threads &&
               xClients <= other.xClients;
    }

    static ProcessHoldings of(qint64 pid, const XcbConnection& x)
    {
        ProcessHoldings held;
        const QString proc = QStringLiteral("/proc/%1/").arg(pid);
        const QDir descriptors(proc + QStringLiteral("fd"));
        const QStringList names = descriptors.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot);
        for (const QString& descriptor : names) {
            ++held.descriptors;
            held.sockets += linkTarget(descriptors.filePath(descriptor)).startsWith("socket:");
        }
        held.threads = int(QDir(proc + QStringLiteral("task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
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

private:
    // What a /proc link names, such as "socket:[1234]" or a file's path.
    static QByteArray linkTarget(const QString& link)
    {
        char target[4096];
        const ssize_t length = ::readlink(QFile::encodeName(link).constData(), target, sizeof target);
        return length > 0 ? QByteArray(target, qsizetype(length)) : QByteArray();
    }
};

inline std::ostream& operator<<(std::ostream& out, const ProcessHoldings& held)
{
    return out << held.descriptors << " descriptors, " << held.sockets << " sockets, " << held.threads
               << " threads, " << held.xClients << " X clients";
}
