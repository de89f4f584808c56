#include <QApplication>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include "app/QmlModule.h"

// Every test executable runs its tests inside one QApplication, with its own temporary
// configuration and data folders, so no test reads or writes the developer's files.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    QApplication app(argc, argv);
    registerKelvoraQmlModule();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
