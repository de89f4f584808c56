#include <QApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <gmock/gmock.h>

#include "app/QmlModule.h"
#include "reader/ReaderFonts.h"
#include "support/LeftoverProcesses.h"
#include "theme/AccessibleItems.h"
#include "theme/ButtonKeys.h"
#include "theme/ControlsStyle.h"

namespace {

// Repeats why each test failed after the run's summary: a CI log keeps only its tail, and the
// failure's message would otherwise sit far above it, among thousands of log lines.
class FailureRecap : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override
    {
        m_test = std::string(test.test_suite_name()) + "." + test.name();
    }
    void OnTestEnd(const ::testing::TestInfo&) override { m_test = "(outside a test)"; }
    void OnTestPartResult(const ::testing::TestPartResult& result) override
    {
        if (result.failed())
            m_recap += m_test + " at " + (result.file_name() ? result.file_name() : "?") + ":" +
                       std::to_string(result.line_number()) + "\n" + result.message() + "\n";
    }
    void OnTestProgramEnd(const ::testing::UnitTest&) override
    {
        if (!m_recap.empty())
            std::printf("\nWhy the tests failed:\n%s", m_recap.c_str());
    }
    std::string m_test = "(outside a test)";
    std::string m_recap;
};

} // namespace

// Every test executable runs its tests inside one QApplication, with its own temporary
// configuration, data and cache folders, so no test reads or writes the developer's files. The web
// services point at a closed loopback port, so that the shared instances never reach the
// internet; tests that talk to a service give it the local backend's address.
//
// Once the tests and the application are done, the process ends without running the libraries'
// global destructors: libpulse, freeing the sound engine's mainloop there, now and then aborts
// on an assertion after every test has passed, which would turn a green run red.
int main(int argc, char** argv)
{
    endLeftoverProcessesAtExit();
    int result = 0;
    {
        QTemporaryDir home;
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
        qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
        qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
        for (const char* service : {"KELVORA_API_URL", "KELVORA_AUTH_URL", "KELVORA_ANALYTICS_URL"})
            qputenv(service, "http://127.0.0.1:9");
        QApplication app(argc, argv);
        registerKelvoraQmlModule();
        useKelvoraStyle();
        useAccessibleItems();
        useReturnForFocusedButtons();
        ReaderFonts::registerSubstitutes();
        ::testing::InitGoogleMock(&argc, argv);
        ::testing::UnitTest::GetInstance()->listeners().Append(new FailureRecap);
        result = RUN_ALL_TESTS();
    }
    std::fflush(nullptr);
    std::_Exit(result);
}
