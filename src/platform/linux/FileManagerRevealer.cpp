/*
 * Asks the desktop's file manager over D-Bus to show a file, and falls back to opening its folder
 * through the UrlOpener. The call is asynchronous, so reveal returns before the outcome is known.
 */
#include "platform/linux/FileManagerRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QFileInfo>
#include <QUrl>

#include "platform/UrlOpener.h"

namespace {
const QString service = QStringLiteral("org.freedesktop.FileManager1");
const QString path = QStringLiteral("/org/freedesktop/FileManager1");
const QString interface = QStringLiteral("org.freedesktop.FileManager1");
} // namespace

FileManagerRevealer::FileManagerRevealer(UrlOpener& folderOpener, QDBusConnection bus, QObject* parent)
    : QObject(parent), m_folderOpener(folderOpener), m_bus(std::move(bus))
{
}

void FileManagerRevealer::reveal(const QString& filePath)
{
    if (!m_bus.isConnected()) {
        openFolderOf(filePath);
        return;
    }
    QDBusMessage showItems = QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("ShowItems"));
    showItems << QStringList{QUrl::fromLocalFile(filePath).toString()} << QString();
    auto* watcher = new QDBusPendingCallWatcher(m_bus.asyncCall(showItems), this);
    // The path is captured by value because the reply comes after reveal has returned. With this
    // as context, a revealer destroyed meanwhile gets no callback.
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, filePath](QDBusPendingCallWatcher* call) {
        if (call->isError())
            openFolderOf(filePath);
        call->deleteLater();
    });
}

void FileManagerRevealer::openFolderOf(const QString& filePath)
{
    // For /tmp/sounds/a.ogg this opens /tmp/sounds.
    m_folderOpener.open(QUrl::fromLocalFile(QFileInfo(filePath).path()));
}
