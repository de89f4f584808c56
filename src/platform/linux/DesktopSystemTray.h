#pragma once

#include <QDBusConnection>
#include <QPointer>
#include <memory>
#include <xcb/xcb.h>

#include "platform/SystemTray.h"

class QDBusServiceWatcher;
class QSocketNotifier;
class XcbConnection;

// A tray on X11 desktops: a StatusNotifierWatcher with a host on the session bus, or the owner
// of the system tray selection of our screen. Each announces itself (the watcher's bus name and
// host signal; the selection's MANAGER message on the root window), so nothing is polled.
class DesktopSystemTray final : public SystemTray {
    Q_OBJECT

public:
    explicit DesktopSystemTray(QDBusConnection bus = QDBusConnection::sessionBus(), QObject* parent = nullptr);
    ~DesktopSystemTray() override;

    bool isAvailable() const override;

private slots:
    void statusNotifierHostRegistered();

private:
    bool hasStatusNotifierHost() const;
    bool hasTraySelectionOwner() const;
    void watchTraySelection();
    void readXEvents();

    QDBusConnection m_bus;
    QDBusServiceWatcher* m_watcher = nullptr;
    std::unique_ptr<XcbConnection> m_x;
    xcb_atom_t m_traySelection = XCB_NONE;
    xcb_atom_t m_manager = XCB_NONE;
    QPointer<QSocketNotifier> m_notifier;
};
