// brenvo-loadgen: bot clients that speak the realtime server's protocol (the TCP stream with its
// keep-alive, micro-service calls over HTTP) and play whole online duels against each other, spread over
// several processes each with its own loopback address. Prints clients held, duels finished, words per
// second, the word round trip (sending "checkWord" to receiving its 1003) and, given the server's process
// id, the server's CPU and memory per connection.
//
//   brenvo-loadgen --clients 18000 --words words.json --server-pid PID [--warmup 10 --duration 30]
//   ... --web-port 8080 --drop-per-words 100 --drop-pause-ms 2000   (bots with accounts; streams dropped
//                                                                    mid-duel and their seats taken back)

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <CLI/CLI.hpp>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "Histogram.h"
#include "Process.h"
#include "Worker.h"

namespace {

using Clock = std::chrono::steady_clock;

// Main takes these at up to four moments: before the workers start, once the bots are connected,
// and at both ends of the measured span. The CPU and waiting times are running totals, so main
// uses the difference between two samples, while rssKb is a level at one moment.
struct ServerSample {
    double cpuSeconds = 0;
    double rssKb = 0;
    double waitSeconds = 0;  // its threads' time runnable but waiting for a CPU (the machine's other load)
};

// Returns false only when the CPU time can't be read; a missing schedstat or status file leaves
// its field as it was. waitSeconds is added to rather than set, so pass a fresh sample, as main
// does on each call.
bool SampleServer(int pid, ServerSample& sample) {
    const auto cpu = Loadgen::CpuSeconds(pid);
    if (!cpu) return false;
    sample.cpuSeconds = *cpu;
    std::error_code ec;
    // The error_code overload turns a failed open of the task directory into an empty range
    // instead of an exception.
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
        std::ifstream schedstat(task.path() / "schedstat");
        double onCpu = 0, waiting = 0;
        // The first two schedstat fields are nanoseconds spent running and nanoseconds spent
        // runnable but waiting. A thread that ended after the directory was listed fails the read
        // and adds nothing.
        if (schedstat >> onCpu >> waiting) sample.waitSeconds += waiting / 1e9;
    }
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    // The prefix is six characters long, and stod skips the padding after it and stops at the
    // unit, so "VmRSS:   20480 kB" gives 20480.
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmRSS:", 0) == 0) sample.rssKb = std::stod(line.substr(6));
    return true;
}

// Appends to `words` from either a JSON array, whose non-string items are skipped, or plain text
// with one word per line. An unreadable file and a file without words both give false.
bool ReadWords(const std::string& path, std::vector<std::string>& words) {
    std::ifstream in(path);
    if (!in) return false;
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Drops a UTF-8 byte order mark, which in a plain-text list would otherwise stick to the first
    // word and become its first letter.
    if (text.rfind("\xEF\xBB\xBF", 0) == 0) text.erase(0, 3);
    // With exceptions turned off, text that isn't JSON comes back as a discarded value. That is
    // not an array, so the text is then read line by line.
    const auto doc = nlohmann::json::parse(text, nullptr, false);
    if (doc.is_array()) {
        for (const auto& w : doc)
            if (w.is_string()) words.push_back(w.get<std::string>());
    } else {
        std::istringstream lines(text);
        for (std::string line; std::getline(lines, line);) {
            while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
            if (!line.empty()) words.push_back(line);
        }
    }
    return !words.empty();
}

// Byte length of a UTF-8 character from its first byte: 0x41 gives 1, 0xC5 gives 2, 0xE2 gives 3.
// The argument must be a lead byte, since a continuation byte such as 0x9F would also give 2.
size_t Utf8Length(unsigned char lead) { return lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4; }

// Counts code points, not bytes: the three bytes C5 9F 75 step i through 0, 2 and 3 and count as
// 2. An empty word gives 0.
size_t Letters(const std::string& word) {
    size_t n = 0;
    for (size_t i = 0; i < word.size(); i += Utf8Length(static_cast<unsigned char>(word[i]))) ++n;
    return n;
}

// Reads whole lines from the workers until `count` lines starting with `prefix` have come, or the limit.
std::vector<std::string> Collect(std::vector<int>& fds, std::vector<std::string>& buffers,
                                 const std::string& prefix, size_t count, std::chrono::seconds limit) {
    std::vector<std::string> lines;
    const auto deadline = Clock::now() + limit;
    // The result can be shorter than `count` at the time limit, so callers must check its size. It
    // can also be longer, because every line of a batch already read is kept.
    while (lines.size() < count && Clock::now() < deadline) {
        std::vector<pollfd> polls;
        // An entry set to -1 below is ignored by poll, so a finished worker keeps its place and
        // the indexes of `fds` and `buffers` stay matched.
        for (const int fd : fds) polls.push_back({fd, POLLIN, 0});
        // The 200 ms timeout brings the loop back to check the deadline even when no worker
        // writes.
        if (poll(polls.data(), polls.size(), 200) <= 0) continue;
        for (size_t i = 0; i < polls.size(); ++i) {
            // POLLHUP counts as readable so that a worker's closed pipe is read down to its end
            // and then retired.
            if (!(polls[i].revents & (POLLIN | POLLHUP))) continue;
            char chunk[65536];
            const ssize_t n = ::read(fds[i], chunk, sizeof chunk);
            if (n <= 0) {
                fds[i] = -1;
                continue;
            }
            buffers[i].append(chunk, static_cast<size_t>(n));
            // One read may hold several lines or just part of one. An unfinished tail stays in the
            // worker's buffer for the next read, or for the next call, since the caller owns the
            // buffers.
            for (size_t eol; (eol = buffers[i].find('\n')) != std::string::npos;) {
                std::string line = buffers[i].substr(0, eol);
                buffers[i].erase(0, eol + 1);
                // Lines with another prefix are dropped for good, so each kind of line must be
                // collected before a worker is told to send the next kind.
                if (line.rfind(prefix, 0) == 0) lines.push_back(std::move(line));
            }
        }
    }
    return lines;
}

}  // namespace

// Returns 1 when the setup fails, 2 when the run finished but counted failures, and 0 otherwise,
// so a script can judge a run by its exit status.
int main(int argc, char** argv) {
    CLI::App app{"Bot clients that play online duels against a running realtime server"};
    std::string host = "127.0.0.1", wordsFile, type = "mixed", sourceNet = "127.0.0";
    int rtcPort = 5001, apiPort = 5000, clients = 1000, processes = 0, perProcess = 4000, sourceBase = 10;
    int httpConnections = 8, serverPid = 0, webPort = 0, dropPerWords = 0, dropPauseMs = 2000;
    double thinkMin = 0.5, thinkMax = 1.5, warmup = 10, duration = 20;
    bool tableRow = false;
    app.add_option("--host", host, "the server's address")->capture_default_str();
    app.add_option("--rtc-port", rtcPort, "its TCP stream port")->capture_default_str();
    app.add_option("--rtc-api-port", apiPort, "its HTTP port")->capture_default_str();
    app.add_option("--clients", clients, "bots to run (an even number pairs them all)")
        ->capture_default_str();
    app.add_option("--processes", processes, "processes to spread them over (0: as needed)")
        ->capture_default_str();
    app.add_option("--per-process", perProcess, "most bots in one process")->capture_default_str();
    app.add_option("--source-base", sourceBase, "process k connects from NET.(base+k)")
        ->capture_default_str();
    app.add_option("--source-net", sourceNet, "the first three parts of the bots' addresses")
        ->capture_default_str();
    app.add_option("--http-connections", httpConnections, "keep-alive HTTP connections per process")
        ->capture_default_str();
    app.add_option("--think-min", thinkMin, "shortest think time before a word, seconds")
        ->capture_default_str();
    app.add_option("--think-max", thinkMax, "longest think time, seconds")->capture_default_str();
    app.add_option("--type", type, "match type of the bots")
        ->check(CLI::IsMember({"mixed", "classic", "death"}))
        ->capture_default_str();
    app.add_option("--warmup", warmup, "seconds of play before measuring")->capture_default_str();
    app.add_option("--duration", duration, "seconds measured")->capture_default_str();
    app.add_option("--words", wordsFile, "the word list the server referees with")->required();
    app.add_option("--server-pid", serverPid, "the server's process id, for its CPU and memory");
    app.add_flag("--table-row", tableRow, "also print one row of the README's table");
    app.add_option("--web-port", webPort,
                   "the web service's port: each bot signs up, logs in and links its stream to the account")
        ->capture_default_str();
    app.add_option("--drop-per-words", dropPerWords,
                   "close one bot's stream mid-duel per this many words played, and take the seat back (0: "
                   "never; needs --web-port)")
        ->capture_default_str();
    app.add_option("--drop-pause-ms", dropPauseMs, "from a drop to the new stream")->capture_default_str();
    CLI11_PARSE(app, argc, argv);

    // As many descriptors as the system lets this process have.
    const long descriptors = Loadgen::RaiseDescriptorLimit();
    // Descriptors left for bot streams in one process after its HTTP connections and a margin of
    // 64: a limit of 4096 with 8 connections leaves 4024.
    const int fdRoom = static_cast<int>(descriptors) - httpConnections - 64;
    // At least 1, because the next line divides by it.
    const int cap = std::max(1, std::min(perProcess, fdRoom));
    // Rounds up, so a remainder gets a process of its own: 18000 bots at 4000 each need 5
    // processes.
    if (processes <= 0) processes = (clients + cap - 1) / cap;
    // Mostly guards a process count given by hand: 18000 bots over 2 processes is 9000 each, too
    // many for a room of 4024.
    if (clients / processes > fdRoom) {
        std::cerr << "brenvo-loadgen: " << clients << " bots over " << processes
                  << " processes exceed the descriptor limit " << descriptors << std::endl;
        return 1;
    }
    // Process k takes sourceBase + k as the last part of its address. From base 10, 244 processes
    // still pass and the last one uses 253.
    if (sourceBase + processes > 254) {
        std::cerr << "brenvo-loadgen: too many processes for the source addresses" << std::endl;
        return 1;
    }

    if (dropPerWords > 0 && webPort == 0) {
        std::cerr << "brenvo-loadgen: --drop-per-words needs --web-port (the bots need accounts)"
                  << std::endl;
        return 1;
    }
    // This run's user names: a database that kept an earlier run's accounts refuses them again.
    char runTag[16];
    // The mask keeps 24 bits, so the tag is exactly six hex digits and fits the buffer with its
    // terminator.
    std::snprintf(runTag, sizeof runTag, "%06x",
                  static_cast<unsigned>(std::chrono::system_clock::now().time_since_epoch().count() / 1000) &
                      0xffffffu);

    std::vector<std::string> words;
    if (!ReadWords(wordsFile, words)) {
        std::cerr << "brenvo-loadgen: no words in " << wordsFile << std::endl;
        return 1;
    }
    std::vector<std::string> playable;
    std::unordered_map<std::string, std::vector<std::string>> byLetter;
    for (const auto& w : words) {
        // Leaves out one-letter words, and also empty strings from a JSON list, so w[0] below
        // exists. The key is the whole first character, which may be several bytes.
        if (Letters(w) < 2) continue;
        playable.push_back(w);
        byLetter[w.substr(0, Utf8Length(static_cast<unsigned char>(w[0])))].push_back(w);
    }

    // Taken before the first fork, so its memory is the baseline without any of this run's bots.
    ServerSample before{};
    const bool haveServer = SampleServer(serverPid, before);

    std::vector<pid_t> children;
    std::vector<int> commands, reports;
    int first = 0;
    for (int k = 0; k < processes; ++k) {
        // The first clients % processes workers take one extra bot: 10 bots over 3 processes make
        // 4, 3 and 3, with first indexes 0, 4 and 7.
        const int count = clients / processes + (k < clients % processes ? 1 : 0);
        int toWorker[2], fromWorker[2];
        if (pipe(toWorker) != 0 || pipe(fromWorker) != 0) return 1;
        Loadgen::WorkerConfig config;
        config.stream = Loadgen::Address(host, rtcPort);
        config.api = Loadgen::Address(host, apiPort);
        // An address of its own gives each process its own range of local ports towards the
        // server's single port, which a large number of bots on one address would exhaust.
        config.source = Loadgen::Address(sourceNet + "." + std::to_string(sourceBase + k), 0);
        config.clients = count;
        config.firstIndex = first;
        config.httpConnections = httpConnections;
        config.thinkMin = thinkMin;
        config.thinkMax = thinkMax;
        config.type = type;
        // These point into main's own tables. They stay valid in the worker because fork gives it
        // a copy of the whole address space at the same addresses.
        config.byLetter = &byLetter;
        config.all = &playable;
        config.accounts = webPort != 0;
        config.web = Loadgen::Address(host, webPort);
        config.runTag = runTag;
        config.dropPerWords = dropPerWords;
        config.dropPauseMs = dropPauseMs;
        const pid_t child = fork();
        if (child == 0) {
            close(toWorker[1]);
            close(fromWorker[0]);
            // _exit ends the worker without running main's remaining code or flushing output
            // buffers copied from the parent.
            _exit(Loadgen::RunWorker(config, toWorker[0], fromWorker[1]));
        }
        close(toWorker[0]);
        // The parent must not hold the write end, or Collect would never see the pipe close when
        // the worker exits. Closing it before the next fork also keeps it out of later workers.
        close(fromWorker[1]);
        children.push_back(child);
        commands.push_back(toWorker[1]);
        reports.push_back(fromWorker[0]);
        first += count;
    }
    std::vector<std::string> buffers(reports.size());
    auto tell = [&](const std::string& command) {
        // The newline ends the command for the worker, hence the extra byte in the length. The
        // temporary string lives until write returns.
        for (const int fd : commands) (void)!write(fd, (command + "\n").data(), command.size() + 1);
    };

    // Sign-ups and logins first when the bots have accounts.
    const auto connected = Collect(reports, buffers, "connected", children.size(),
                                   std::chrono::seconds(webPort != 0 ? 900 : 180));
    long held = 0, failed = 0, accounts = 0;
    for (const auto& line : connected) {
        // Skips the nine letters of "connected" and the space after them; the numbers that follow
        // are bots held, failed, and with accounts.
        std::istringstream in(line.substr(10));
        long n = 0, f = 0, a = 0;
        in >> n >> f >> a;
        held += n;
        failed += f;
        accounts += a;
    }
    // Memory with the bots connected but before "play" is sent, so the printout can tell the cost
    // of connections from that of duels.
    ServerSample idle{};
    if (haveServer) SampleServer(serverPid, idle);
    std::cout << "clients held: " << held << " of " << clients << " in " << processes << " processes";
    if (webPort != 0) std::cout << "; " << accounts << " with accounts";
    std::cout << std::endl;

    tell("play");
    std::this_thread::sleep_for(std::chrono::duration<double>(warmup));
    tell("measure");
    ServerSample start{}, end{};
    if (haveServer) SampleServer(serverPid, start);
    const auto measureStart = Clock::now();
    // For whoever counts the server's system calls over the same span.
    std::cout << "measuring for " << duration << " s" << std::endl;
    std::this_thread::sleep_for(std::chrono::duration<double>(duration));
    // Sampled before "report" goes out, so the server's figures cover the measured span and not
    // the collecting of results.
    if (haveServer) SampleServer(serverPid, end);
    tell("report");
    // Rates divide by the time that really passed, not by the requested duration, as sleeping and
    // sampling can take longer.
    const double seconds = std::chrono::duration<double>(Clock::now() - measureStart).count();
    const auto lines = Collect(reports, buffers, "report", children.size(), std::chrono::seconds(60));
    tell("quit");
    // Waits for each worker to exit after "quit", so none is left as a zombie; a worker that
    // doesn't exit would hold main here.
    for (const pid_t child : children) waitpid(child, nullptr, 0);

    Loadgen::Histogram rtt;
    uint64_t wordCount = 0, duels = 0, refused = 0, errors = 0, lost = 0, stuck = 0, lostWords = 0;
    uint64_t drops = 0, resumed = 0, endedAway = 0, lostToDrop = 0, away = 0;
    for (const auto& line : lines) {
        std::istringstream in(line.substr(7));
        uint64_t w, d, r, e, l, s, lw, dr, rs, ea, ld, aw;
        int64_t maxMicros;
        in >> w >> d >> r >> e >> l >> s >> lw >> dr >> rs >> ea >> ld >> aw >> maxMicros;
        wordCount += w, duels += d, refused += r, errors += e, lost += l, stuck += s, lostWords += lw;
        drops += dr, resumed += rs, endedAway += ea, lostToDrop += ld, away += aw;
        rtt.MergeMax(maxMicros);
        for (std::string pair; in >> pair;) {
            // A pair such as "12:340" is split at the colon and merged as 12 and 340. Merging the
            // histograms, rather than averaging each worker's percentiles, gives percentiles over
            // all reported words.
            const size_t colon = pair.find(':');
            rtt.Merge(std::stoul(pair.substr(0, colon)), std::stoull(pair.substr(colon + 1)));
        }
    }
    // A worker that sent no report in time counts as one error: 3 reports from 5 workers add 2, so
    // its absence also shows in the exit status.
    if (lines.size() != children.size()) errors += children.size() - lines.size();

    const double wordsPerSecond = static_cast<double>(wordCount) / seconds;
    const double p50 = static_cast<double>(rtt.QuantileMicros(0.50)) / 1000.0;
    const double p99 = static_cast<double>(rtt.QuantileMicros(0.99)) / 1000.0;
    const double max = static_cast<double>(rtt.MaxMicros()) / 1000.0;
    std::printf("duels finished: %llu (%.1f/s)\n", static_cast<unsigned long long>(duels),
                static_cast<double>(duels) / seconds);
    std::printf("words per second: %.0f\n", wordsPerSecond);
    std::printf("word round trip: p50 %.2f ms, p99 %.2f ms, max %.2f ms\n", p50, p99, max);
    // Refused words and bots still away at the end are printed but not counted as failures, so
    // they don't change the exit status.
    const uint64_t failures = errors + lost + stuck + lostWords + lostToDrop;
    std::printf(
        "errors: %llu (refused words %llu, streams lost %llu, bots in stuck duels %llu, words lost %llu)\n",
        static_cast<unsigned long long>(failures), static_cast<unsigned long long>(refused),
        static_cast<unsigned long long>(lost), static_cast<unsigned long long>(stuck),
        static_cast<unsigned long long>(lostWords));
    if (dropPerWords > 0)
        std::printf(
            "drops: %llu (duels resumed %llu, ended by play while away %llu, lost to a drop %llu, still away "
            "at the end %llu)\n",
            static_cast<unsigned long long>(drops), static_cast<unsigned long long>(resumed),
            static_cast<unsigned long long>(endedAway), static_cast<unsigned long long>(lostToDrop),
            static_cast<unsigned long long>(away));
    double cpuPercent = 0, per2500 = 0, kbPerConnection = 0;
    if (haveServer) {
        // 15 CPU seconds over a 30 second span is 50%. A server with several busy threads can go
        // above 100%.
        cpuPercent = 100.0 * (end.cpuSeconds - start.cpuSeconds) / seconds;
        // Scales the load to a fixed word rate so runs of different sizes compare: 50% at 5000
        // words per second becomes 25%. With no words played it stays 0.
        per2500 = wordsPerSecond > 0 ? cpuPercent * 2500.0 / wordsPerSecond : 0;
        // Uses the memory at the end of play, so duel state is included: a growth of 72000 KB over
        // 18000 held bots is 4 KB each.
        kbPerConnection = held > 0 ? (end.rssKb - before.rssKb) / static_cast<double>(held) : 0;
        std::printf(
            "server: %.1f%% of one core (%.2f%% per 2,500 words/s); %.2f KB per connection "
            "(RSS %.1f MB before the clients, %.1f MB connected, %.1f MB playing); its threads waited %.0f "
            "ms "
            "per second for a CPU\n",
            cpuPercent, per2500, kbPerConnection, before.rssKb / 1024, idle.rssKb / 1024, end.rssKb / 1024,
            1000.0 * (end.waitSeconds - start.waitSeconds) / seconds);
    }
    // Without a server sample the last two columns are printed as zero, meaning not measured.
    if (tableRow)
        std::printf("| %ld | %llu | %.0f | %.2f | %.2f | %.2f | %llu | %.2f%% | %.2f KB |\n", held,
                    static_cast<unsigned long long>(duels), wordsPerSecond, p50, p99, max,
                    static_cast<unsigned long long>(failures), per2500, kbPerConnection);
    return failures == 0 ? 0 : 2;
}
