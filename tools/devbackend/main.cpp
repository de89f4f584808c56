/*
 * Starts the local backend: reads the port, installs the termination handling, builds the server
 * and its endpoints, then listens on the loopback address and runs the event loop. Exit code 2
 * means a bad port, 1 a failed setup. Once listening, it prints the bound port on stdout.
 */
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QHostAddress>

#include <cstdio>
#include <optional>

#include "Accounts.h"
#include "AnalyticsEndpoints.h"
#include "ArticleFixtures.h"
#include "AudioEndpoints.h"
#include "AuthEndpoints.h"
#include "ChatEndpoints.h"
#include "ContentEndpoints.h"
#include "DevBackendServer.h"
#include "DictationEndpoints.h"
#include "EpisodeEndpoints.h"
#include "MediaStore.h"
#include "ProfileEndpoints.h"
#include "SpeechSynthesizer.h"
#include "UpdateFeedEndpoint.h"
#include "platform/linux/TerminationSignals.h"

namespace {

// The port from --port N (0, the default, lets the system pick a free one).
std::optional<quint16> portFromArguments(const QCoreApplication& app)
{
    QCommandLineParser parser;
    parser.setApplicationDescription("Kelvora's local backend for development and tests.");
    parser.addHelpOption();
    parser.addOption({"port", "Port to listen on; 0 picks a free port.", "N", "0"});
    // For --help or an unknown option, process prints its message and ends the program itself.
    parser.process(app);
    bool valid = false;
    const uint port = parser.value("port").toUInt(&valid);
    // Checked before the cast, which would turn 65536 into 0 and so silently pick a free port.
    if (!valid || port > 65535)
        return std::nullopt;
    return quint16(port);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const auto port = portFromArguments(app);
    if (!port) {
        std::fprintf(stderr, "kelvora-devbackend: --port needs a number from 0 to 65535\n");
        return 2;
    }
    TerminationSignals termination;
    if (!termination.isInstalled()) {
        std::fprintf(stderr, "kelvora-devbackend: cannot install the signal handlers\n");
        return 1;
    }
    // Later objects are built from earlier ones, so the order matters. Locals are destroyed in
    // reverse, which means the server goes after the endpoints that were given it.
    DevBackendServer server;
    AuthEndpoints auth(server);
    AnalyticsEndpoints analytics(server);
    const SpeechSynthesizer speech;
    const ArticleFixtures articles;
    MediaStore media(server, speech);
    Accounts accounts(server, auth);
    ContentEndpoints content(accounts, media, articles);
    AudioEndpoints audio(accounts, media);
    DictationEndpoints dictation(accounts);
    ProfileEndpoints profile(accounts);
    EpisodeEndpoints episodes(accounts, media);
    UpdateFeedEndpoint updateFeed(server);
    ChatEndpoints chat(accounts);
    // `bound` is the port in use, which differs from *port when that is 0.
    const quint16 bound = server.listen(QHostAddress::LocalHost, *port);
    if (bound == 0) {
        std::fprintf(stderr, "kelvora-devbackend: cannot listen on 127.0.0.1:%u\n", unsigned(*port));
        return 1;
    }
    // Tests wait for this line to learn the port.
    std::printf("Listening on http://127.0.0.1:%u\n", unsigned(bound));
    // Output to a pipe is buffered, so without the flush the line could stay unseen while exec
    // runs.
    std::fflush(stdout);
    return app.exec();
}
