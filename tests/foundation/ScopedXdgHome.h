#pragma once

#include <QByteArray>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Points XDG_DATA_HOME and XDG_CONFIG_HOME at folders of a fresh temporary directory while it
// lives, so that nothing touches the real ~/.config or ~/.local/share.
class ScopedXdgHome {
public:
    ScopedXdgHome()
        : m_oldData(qgetenv("XDG_DATA_HOME"))
        , m_oldConfig(qgetenv("XDG_CONFIG_HOME"))
        , m_hadData(qEnvironmentVariableIsSet("XDG_DATA_HOME"))
        , m_hadConfig(qEnvironmentVariableIsSet("XDG_CONFIG_HOME"))
    {
        EXPECT_TRUE(m_root.isValid());
        qputenv("XDG_DATA_HOME", dataHome().toUtf8());
        qputenv("XDG_CONFIG_HOME", configHome().toUtf8());
    }
    ~ScopedXdgHome()
    {
        restore("XDG_DATA_HOME", m_hadData, m_oldData);
        restore("XDG_CONFIG_HOME", m_hadConfig, m_oldConfig);
    }
    ScopedXdgHome(const ScopedXdgHome&) = delete;
    ScopedXdgHome& operator=(const ScopedXdgHome&) = delete;

    QString root() const { return m_root.path(); }
    QString dataHome() const { return m_root.filePath(QStringLiteral("data")); }
    QString configHome() const { return m_root.filePath(QStringLiteral("config")); }

private:
    static void restore(const char* name, bool wasSet, const QByteArray& value)
    {
        if (wasSet)
            qputenv(name, value);
        else
            qunsetenv(name);
    }

    QTemporaryDir m_root;
    QByteArray m_oldData, m_oldConfig;
    bool m_hadData, m_hadConfig;
};
