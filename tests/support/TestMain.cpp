#include <QApplication>
#include <QTemporaryDir>
#include <gmock/gmock.h>

#include "app/QmlModule.h"
#include "reader/ReaderFonts.h"
#include "support/LeftoverProcesses.h"

// Every test executable runs its tests inside one QApplication, with its own temporary
// configuration and data folders, so no test reads or writes the developer's files. The web
// services point at a closed loopback port, so that the shared instances never reach the
// internet; tests that talk to a service give it the local backend's address.
int main(int argc, char** argv)
{
    endLeftoverProcessesAtExit();
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    for (const char* service : {"KELVORA_API_URL", "KELVORA_AUTH_URL", "KELVORA_ANALYTICS_URL"})
        qputenv(service, "http://127.0.0.1:9");
    QApplication app(argc, argv);
    registerKelvoraQmlModule();
    ReaderFonts::registerSubstitutes();
    ::testing::InitGoogleMock(&argc, argv);
    return RUN_ALL_TESTS();
}
