#pragma once

#include <QDBusConnection>
#include <QObject>

#include "platform/FileRevealer.h"

class UrlOpener;

// org.freedesktop.FileManager1's ShowItems on the session bus. Where no file manager answers
// (none on the bus, or it refuses), the file's folder is opened instead.
class FileManagerRevealer final : public QObject, public FileRevealer {
    Q_OBJECT

public:
    explicit FileManagerRevealer(UrlOpener& folderOpener, QDBusConnection bus = QDBusConnection::sessionBus(),
                                 QObject* parent = nullptr);

    void reveal(const QString& filePath) override;

private:
    void openFolderOf(const QString& filePath);

    UrlOpener& m_folderOpener;
    QDBusConnection m_bus;
};
