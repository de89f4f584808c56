/*
 * Checks that Paths takes its data and config folders from the XDG variables, falls back to HOME
 * without usable ones, and creates the folders.
 */
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include "ScopedXdgHome.h"
#include "foundation/Paths.h"
#include "support/ScopedEnvironmentVariable.h"

TEST(Paths, FollowTheXdgVariablesAndCreateTheFolders)
{
    ScopedXdgHome home;
    EXPECT_EQ(Paths::applicationSupport(), home.dataHome() + QStringLiteral("/Kelvora"));
    EXPECT_EQ(Paths::configDirectory(), home.configHome() + QStringLiteral("/Kelvora"));
    EXPECT_TRUE(QFileInfo(Paths::applicationSupport()).isDir());
    EXPECT_TRUE(QFileInfo(Paths::configDirectory()).isDir());
}

TEST(Paths, FallBackToTheHomeFolderWhenTheVariablesAreUnsetOrRelative)
{
    ScopedXdgHome home;
    // HOME points into the temporary directory, so the fallback folders are created there.
    const ScopedEnvironmentVariable homeFolder("HOME", home.root().toUtf8());
    qunsetenv("XDG_DATA_HOME");
    // A relative value counts as unset, so the config folder is expected under HOME/.config.
    qputenv("XDG_CONFIG_HOME", "relative/config");

    const QString support = Paths::applicationSupport();
    const QString config = Paths::configDirectory();

    EXPECT_EQ(support, home.root() + QStringLiteral("/.local/share/Kelvora"));
    EXPECT_EQ(config, home.root() + QStringLiteral("/.config/Kelvora"));
    EXPECT_TRUE(QFileInfo(support).isDir());
}
