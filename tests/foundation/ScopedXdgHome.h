#pragma once

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "support/ScopedEnvironmentVariable.h"

// Points XDG_DATA_HOME and XDG_CONFIG_HOME at folders of a fresh temporary directory while it
// lives, so that nothing touches the real ~/.config or ~/.local/share.
class ScopedXdgHome {
public:
    ScopedXdgHome() { EXPECT_TRUE(m_root.isValid()); }

    QString root() const { return m_root.path(); }
    QString dataHome() const { return m_root.filePath(QStringLiteral("data")); }
    QString configHome() const { return m_root.filePath(QStringLiteral("config")); }

private:
    QTemporaryDir m_root;
    ScopedEnvironmentVariable m_data{"XDG_DATA_HOME", dataHome().toUtf8()};
    ScopedEnvironmentVariable m_config{"XDG_CONFIG_HOME", configHome().toUtf8()};
};
