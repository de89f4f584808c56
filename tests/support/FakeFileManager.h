#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

// A file manager of our own on the test session's bus, on a connection of its own: it records
// the files it is asked to show.
class FakeFileManager : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.FileManager1")

public:
    FakeFileManager();
    ~FakeFileManager() override;
    bool isRunning() const { return m_running; }

    QStringList shownItems;

public slots:
    Q_SCRIPTABLE void ShowItems(const QStringList& uris, const QString& startupId);
    Q_SCRIPTABLE void ShowFolders(const QStringList& uris, const QString& startupId);

private:
    QDBusConnection m_bus;
    bool m_running = false;
};
