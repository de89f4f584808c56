#pragma once

#include <QGuiApplication>
#include <QProcess>
#include <QString>
#include <gtest/gtest.h>

// The desktop's accessibility bus (at-spi2-core's bus launcher, its bus and the registry that
// screen readers ask for the running applications) for the lifetime of this object, on the test
// session's D-Bus. This process's Qt exposes its windows there, as it does to Orca.
//
// The launcher runs without DISPLAY: with one it would also publish the bus on the X server's
// root window, where every Qt program of the session, other areas' included, would find it and
// turn its own accessibility on. On the session bus it is announced as not enabled, so that only
// a program told to (QT_LINUX_ACCESSIBILITY_ALWAYS_ON, set here for this process) takes part.
class AccessibilityBus {
public:
    AccessibilityBus();
    ~AccessibilityBus();
    AccessibilityBus(const AccessibilityBus&) = delete;
    AccessibilityBus& operator=(const AccessibilityBus&) = delete;

    // One bus for the whole test program, started on first use and left to the end of the test
    // session: Qt's bridge finds the bus once, and keeps to it.
    static AccessibilityBus& forThisProgram();

    // The bus's address once it runs and this process is registered on it; empty otherwise.
    QString address() const { return m_address; }

private:
    QString askAddress() const;

    QProcess m_launcher;
    QString m_address;
};

// For a test's SetUp: skips the test off the test session's X server, and fails it when the bus
// did not start. Qt looks for the bus once, so this comes before the test's first window.
#define REQUIRE_ACCESSIBILITY_BUS()                                                                                    \
    do {                                                                                                               \
        if (QGuiApplication::platformName() != QLatin1String("xcb"))                                                   \
            GTEST_SKIP() << "needs the test session's X server";                                                      \
        ASSERT_FALSE(AccessibilityBus::forThisProgram().address().isEmpty()) << "the accessibility bus did not start"; \
    } while (false)
