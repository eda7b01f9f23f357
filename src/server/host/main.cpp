// brenvo-server: the web service and the realtime server in one process (or either alone).

#include <sys/resource.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <algorithm>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <memory>

#include "server/console/ConsoleService.h"
#include "server/host/ServerHost.h"

namespace {

// The signal handler does nothing but set this flag, since very little is allowed inside one. The
// wait at the end of main reads it, and the actual shutdown runs there as ordinary code.
volatile std::sig_atomic_t stopRequested = 0;
void OnSignal(int) { stopRequested = 1; }

}  // namespace

int RunPublishWords(const std::string& file, const std::string& version, const std::string& dataDir);

// A run takes one of two paths: a subcommand does its job and returns its own exit code, or the
// services start and main sleeps until SIGINT or SIGTERM. A failed start returns 1, a requested
// stop 0.
int main(int argc, char** argv) {
    BrenvoServer::ServerOptions options;
    CLI::App app{"Brenvo reference servers: the web service and the realtime server"};
    app.add_option("--data-dir", options.dataDir, "folder for the database")->capture_default_str();
    app.add_option("--host", options.host, "address to listen on")->capture_default_str();
    app.add_option("--web-port", options.webPort, "web service port (0 picks a free one)")
        ->capture_default_str();
    app.add_option("--rtc-port", options.rtcPort, "realtime TCP port")->capture_default_str();
    app.add_option("--rtc-api-port", options.rtcApiPort, "realtime HTTP port")->capture_default_str();
    app.add_option("--udp-port", options.udpPort, "realtime UDP port")->capture_default_str();
    app.add_option(
        "--words", options.game.wordsFile,
        "word list the realtime server referees with (JSON array or one word per line); by default "
        "the newest published list, else the shipped one");
    app.add_option("--threads", options.threads, "I/O threads")->capture_default_str();
    app.add_option("--redis", options.redis,
                   "run the realtime server as a node of a cluster sharing its state through the Redis at "
                   "HOST:PORT (the stream and HTTP ports are shared with the other nodes); with --only web, "
                   "find players on the cluster's nodes there");
    app.add_option("--keep-alive-ms", options.rtcPingTimeoutMs,
                   "a stream client (and a cluster node) silent this long is taken for gone")
        ->capture_default_str()
        ->check(CLI::Range(100, 600000));
    // Kept as a string so that the check can reject input of the wrong length; it is cut down to
    // one character after parsing.
    std::string node = "a";
    app.add_option("--node", node, "this node's id in the cluster: one of a-z, 0-9")
        ->capture_default_str()
        ->check([](const std::string& text) {
            // CLI11 takes an empty string as approval and other text as the error to show: "b"
            // passes, "B" and "10" do not.
            return text.size() == 1 &&
                           ((text[0] >= 'a' && text[0] <= 'z') || (text[0] >= '0' && text[0] <= '9'))
                       ? std::string()
                       : std::string("a node id is one of a-z, 0-9");
        });
    std::string only;
    app.add_option("--only", only, "run one service alone")->check(CLI::IsMember({"web", "realtime"}));

    std::string wordsFile, wordsVersion;
    auto* publish = app.add_subcommand("publish-words", "publish a word list as a new downloadable version");
    publish->add_option("FILE", wordsFile, "JSON array of words, or one word per line")->required();
    publish->add_option("--version", wordsVersion, "version name")->required();
    // Bound to the same variable as the top-level option, so the folder may also be given after
    // the subcommand's name.
    publish->add_option("--data-dir", options.dataDir, "folder for the database");

    bool noConsole = false;
    app.add_flag("--no-console", noConsole, "do not serve the operator console");
    BrenvoServer::Console::ConsoleOptions consoleOptions;
    // The default_str text appears only in the help; without the option, consoleOptions.port keeps
    // its initial value.
    app.add_option("--console-port", consoleOptions.port, "the operator console's port (0: a free one)")
        ->check(CLI::Range(0, 65535))
        ->default_str("server.json's consolePort");
    std::string consoleName, consoleRole;
    auto* consoleUser = app.add_subcommand("console-user", "manage the operator console's accounts");
    consoleUser->require_subcommand(1);
    auto* consoleAdd =
        consoleUser->add_subcommand("add", "add a console account; its password is read from standard input");
    consoleAdd->add_option("NAME", consoleName, "the account's name")->required();
    consoleAdd->add_option("--role", consoleRole, "admin, moderator or viewer")
        ->required()
        ->check(CLI::IsMember({"admin", "moderator", "viewer"}));
    consoleAdd->add_option("--data-dir", options.dataDir, "folder for the database");

    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // A request for help also arrives as a ParseError; exit() prints the fitting text and
        // gives 0 for help, nonzero for real errors.
        return app.exit(e);
    }

    // A subcommand converts to true once it was parsed. Both return here, before signals are
    // touched or a host is built.
    if (*publish) return RunPublishWords(wordsFile, wordsVersion, options.dataDir);
    if (*consoleAdd)
        return BrenvoServer::Console::RunConsoleUserAdd(consoleName, consoleRole, options.dataDir);

    options.node = node[0];
    // Keeps at least three ping intervals within the time-out, so one lost ping does not make a
    // live client look gone. With --keep-alive-ms 3000 the interval is at most 1000; a smaller one
    // stays as it is.
    options.rtcPingIntervalMs = std::min(options.rtcPingIntervalMs, options.rtcPingTimeoutMs / 3);
    if (only == "web") options.runRealtime = false;
    if (only == "realtime") options.runWeb = false;

    try {
        if (options.runRealtime) BrenvoServer::LoadGameSettings(options.dataDir, options.game);
    } catch (const std::exception& e) {
        std::cerr << "brenvo-server: " << e.what() << std::endl;
        return 1;
    }

    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);
    // Otherwise a write to a connection the peer has closed could kill the whole process instead
    // of returning an error.
    std::signal(SIGPIPE, SIG_IGN);
    // Every connection is a descriptor: take all the system allows; the caps in server.json fit within it.
    if (rlimit limit{}; getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
        // Raising the soft limit up to the hard one needs no privilege: 1024 of 4096 becomes 4096.
        // If setrlimit fails, the server carries on with the old limit.
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    // Declared before the console so that it is destroyed after it, on the error return too.
    BrenvoServer::ServerHost host(options);
    std::unique_ptr<BrenvoServer::Console::ConsoleService> console;
    try {
        // std::endl flushes each line, so a program reading this output through a pipe sees it at
        // once.
        host.Start([](const std::string& line) { std::cout << line << std::endl; });
        if (!noConsole) {
            // Built only after Start has returned, because it is handed the host's options,
            // realtime server and hall.
            console = std::make_unique<BrenvoServer::Console::ConsoleService>(
                BrenvoServer::Console::ConsoleHost{host.Options(), host.Realtime(), host.Hall()},
                consoleOptions);
            console->Listen();
            std::cout << "console " << console->Url() << std::endl;
        }
    } catch (const std::exception& e) {
        std::cerr << "brenvo-server: " << e.what() << std::endl;
        return 1;
    }
    while (!stopRequested) pause();
    // Stopped before the host whose parts it was given; the pointer is null under --no-console.
    if (console) console->Stop();
    host.Stop();
    return 0;
}
