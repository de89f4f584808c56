/*
 * Puts the fake on the process's shared session bus connection and takes it off again on
 * destruction.
 */
#include "support/FakeScreenSaver.h"

#include <QDBusConnection>

namespace {
const QString service = QStringLiteral("org.freedesktop.ScreenSaver");
const QString path = QStringLiteral("/org/freedesktop/ScreenSaver");
} // namespace

FakeScreenSaver::FakeScreenSaver()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    // If another process owns the name, the object is not exported.
    registered = bus.registerService(service) && bus.registerObject(path, this, QDBusConnection::ExportAllSlots);
}

FakeScreenSaver::~FakeScreenSaver()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    bus.unregisterObject(path);
    bus.unregisterService(service);
}
