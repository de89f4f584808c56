/*
 * Claims the file manager's well-known name on the session bus, so that calls sent to that name
 * arrive in the slots here.
 */
#include "support/FakeFileManager.h"

namespace {
const QString service = QStringLiteral("org.freedesktop.FileManager1");
const QString path = QStringLiteral("/org/freedesktop/FileManager1");
const QString connectionName = QStringLiteral("fake-file-manager");
} // namespace

FakeFileManager::FakeFileManager()
    : m_bus(QDBusConnection::connectToBus(QDBusConnection::SessionBus, connectionName))
{
    // The object is registered before the name, so whoever sees the name finds it answering. A
    // name already owned leaves this false.
    m_running = m_bus.isConnected() && m_bus.registerObject(path, this, QDBusConnection::ExportScriptableSlots) &&
                m_bus.registerService(service);
}

FakeFileManager::~FakeFileManager()
{
    m_bus.unregisterService(service);
    m_bus.unregisterObject(path);
    QDBusConnection::disconnectFromBus(connectionName);
}

void FakeFileManager::ShowItems(const QStringList& uris, const QString&)
{
    shownItems.append(uris);
}

void FakeFileManager::ShowFolders(const QStringList&, const QString&) {}
