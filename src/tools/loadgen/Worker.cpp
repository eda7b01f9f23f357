/*
 * Plays many simulated word-duel clients against a game server from one epoll loop, taking line
 * commands on one descriptor and writing results to another. Run can first make web accounts, then
 * opens a TCP stream per bot. Bytes from a stream go through OnStream to Packet, which updates the
 * bot's state and answers with HTTP requests through Call. Think times, time-outs and planned
 * drops share one timer queue, where a serial voids a timer the bot has moved past. HTTP answers
 * and timers arrive later than the step that asked for them, so they find their bot by index and
 * must check its state again.
 */
#include "Worker.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <iostream>
#include <memory>
#include <nlohmann/json.hpp>
#include <queue>
#include <random>
#include <sstream>
#include <unordered_set>

#include "Histogram.h"
#include "HttpPool.h"
#include "protocol/GameProtocol.h"

namespace Loadgen {

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
namespace Protocol = Brenvo::Protocol;
namespace Calls = Brenvo::Protocol::Calls;
namespace Params = Brenvo::Protocol::Params;

// A protocol name as the JSON library takes it.
std::string P(std::string_view name) { return std::string(name); }

constexpr int CommandTag = -1;
constexpr auto RematchPatience = std::chrono::seconds(4);
// Connects in flight at once: a burst larger than the server's accept backlog loses connections whose
// handshake the client thinks complete. One that has not brought its id in time is tried again.
constexpr int MaxPendingConnects = 128;
constexpr auto ConnectPatience = std::chrono::seconds(5);
constexpr int MaxConnectAttempts = 5;
constexpr const char* AccountPassword = "5f933566e6a228758725650790720349";  // a password's MD5 text

// One simulated player, kept in bots_ for the whole run. Its stream can be dropped and reopened,
// so fd and id change while type, account and token stay.
struct Bot {
    int fd = -1;
    // Sent by the server on each new stream and empty until then. Empty is how the code tells a
    // connect still in progress from a stream in use.
    std::string id;
    // Stream bytes received but not yet parsed; the last packet may be incomplete.
    std::string in;
    std::string out;  // stream bytes not yet sent (pongs)
    int type = 1;
    std::string gameId;
    std::string opponent;
    std::string letter;  // the turn's first letter, "" for any
    // Words played by either side in this match, plus those refused to this bot, so Think does not
    // offer them again.
    std::unordered_set<std::string> used;
    // At most one of myTurn and waitingWord is true: Think trades the first for the second when it
    // sends a word, and a refusal trades them back.
    bool myTurn = false;
    bool waitingWord = false;
    Clock::time_point sentAt{};
    // Raised at each turn packet and at a deliberate drop, so that a think timer or a refusal from
    // an earlier turn is seen as stale.
    uint64_t turnSerial = 0;
    uint64_t endSerial = 0;  // which end of a match a rematch timer belongs to
    bool inMatch = false;
    Clock::time_point moved{};   // the match's last packet: a match that stops moving is stuck
    int roundSeconds = 0;        // the turn time the last turn packet gave
    int attempts = 0;            // connects tried
    uint64_t connectSerial = 0;  // which connect a time-out belongs to
    int64_t account = 0;         // 0: none
    std::string token;           // its web login
    bool away = false;           // its stream was dropped on purpose; back with a new one after the pause
    bool rejoining = false;      // the new stream asks for the seat back
    Clock::time_point droppedAt{};
};

// A delayed step for one bot. Timers are not cancelled; the serial is compared with the bot's when
// the time comes: turnSerial for Think, connectSerial for ConnectTimeout, endSerial for
// RequeueIfIdle and Drop. Reconnect and Account pass 0, which is not checked.
struct Timer {
    Clock::time_point at;
    int bot;
    enum Kind { Think, RequeueIfIdle, ConnectTimeout, Drop, Reconnect, Account } kind;
    uint64_t serial;
    // Used through std::greater to put the earliest time on top of the priority queue, which by
    // default yields the largest element.
    bool operator>(const Timer& other) const { return at > other.at; }
};

class Worker {
public:
    Worker(const WorkerConfig& config, int commandFd, int reportFd)
        : config_(config), commandFd_(commandFd), reportFd_(reportFd), random_(std::random_device{}()) {}

    int Run();

private:
    void Connect(int index);
    void ConnectFailed(Bot& bot);
    void ConnectMore();
    void DropStream(Bot& bot);
    void RetryConnect(int index);
    void OnStream(int index, uint32_t events);
    void Packet(int index, const json& packet);
    void Call(int index, Brenvo::Protocol::GameCall call, nlohmann::ordered_json params,
              std::function<void(bool success, const json& result)> then = {},
              const std::string& headers = {});
    void Queue(int index);
    void JoinAndReady(int index, const std::string& matchId, int type);
    void Think(int index);
    // Plays a word after a think time, if the turn is still the same then.
    void ThinkLater(int index);
    void OnCommand();
    void Report();
    void SendStream(Bot& bot, const std::string& bytes);
    void AnnounceConnected();
    void MakeAccount(int index);
    void Login(int index);
    // A web service that says it is busy (503) is asked again a moment later.
    void AccountLater(int index);
    void AccountDone(int index, bool made);
    // Links the bot's stream to its account, then `then`.
    void LinkAccount(int index, std::function<void(bool linked)> then);
    void Connected(int index);
    void DropForAWhile(int index);
    void Rejoin(int index);
    std::string Bearer(const Bot& bot) const { return "Authorization: Bearer " + bot.token + "\r\n"; }

    // Held by reference, so the config must outlive the worker, and so must the word lists it
    // points to.
    const WorkerConfig& config_;
    int commandFd_, reportFd_;
    int epoll_ = -1;
    // Sized once in Run, before the first request or connect, and not resized after, so a Bot
    // reference stays valid while other bots are handled.
    std::vector<Bot> bots_;
    std::unordered_map<int, int> byFd_;
    std::unique_ptr<HttpPool> pool_;
    // Null unless the config asks for accounts.
    std::unique_ptr<HttpPool> webPool_;
    size_t accountsDone_ = 0, accountsMade_ = 0;
    bool connecting_ = false;
    // Counted across the worker's bots together, so dropPerWords spaces the drops of the whole
    // worker, not of one bot.
    uint64_t wordsSinceDrop_ = 0;
    std::priority_queue<Timer, std::vector<Timer>, std::greater<Timer>> timers_;
    std::mt19937_64 random_;
    std::string commandBuffer_;
    bool playing_ = false, quit_ = false;
    size_t connected_ = 0;
    int nextToConnect_ = 0;
    // Raised when a connect gets under way, lowered when its id arrives or RetryConnect gives it
    // up.
    int pendingConnects_ = 0;
    size_t failedBots_ = 0;
    uint64_t connectFailures_ = 0;
    bool announcedConnected_ = false;

    // Since "measure".
    Histogram rtt_;
    uint64_t words_ = 0, duelEnds_ = 0, refused_ = 0, errors_ = 0, lost_ = 0;
    uint64_t lostWords_ = 0;  // sent, and the turn moved on with neither its 1003 nor its refusal
    // Drops made, duels resumed, duels that ended by play while away (rejoinGame "Ended"), and drops that
    // did not get the seat back (refused, or no new stream).
    uint64_t drops_ = 0, resumed_ = 0, endedAway_ = 0, lostToDrop_ = 0;
};

// Called whenever a slot may have come free. A connect that fails at once takes no slot, so the
// loop simply goes on to the next bot.
void Worker::ConnectMore() {
    if (!connecting_) return;
    while (pendingConnects_ < MaxPendingConnects && nextToConnect_ < static_cast<int>(bots_.size()))
        Connect(nextToConnect_++);
}

// Does nothing for a bot without a stream. The id, the pending count and the statistics are left
// to the caller, since a drop can be a failure, a loss or a planned one.
void Worker::DropStream(Bot& bot) {
    if (bot.fd < 0) return;
    epoll_ctl(epoll_, EPOLL_CTL_DEL, bot.fd, nullptr);
    // Forgotten before the close, because the system may give the same number to the next socket.
    byFd_.erase(bot.fd);
    ::close(bot.fd);
    bot.fd = -1;
    bot.in.clear();
}

// A connect that failed or brought no id: again, up to a few times.
void Worker::RetryConnect(int index) {
    Bot& bot = bots_[static_cast<size_t>(index)];
    DropStream(bot);
    // Given back before Connect, which takes a slot of its own for the new try.
    --pendingConnects_;
    // Connect has already counted the try that failed, so after the fifth one 5 < 5 is false and
    // the bot gives up.
    if (bot.attempts < MaxConnectAttempts) {
        Connect(index);
    } else if (bot.away) {
        bot.away = false;
        ++lostToDrop_;
    } else {
        ++connectFailures_;
        ++failedBots_;
        if (connected_ + failedBots_ == bots_.size()) AnnounceConnected();
    }
    ConnectMore();
}

// A stream that could not even be opened: a bot back from a drop has lost its duel to it.
void Worker::ConnectFailed(Bot& bot) {
    if (bot.away) {
        bot.away = false;
        ++lostToDrop_;
        return;
    }
    ++connectFailures_;
    ++failedBots_;
}

// Starts a non-blocking connect and returns at once. Success shows later as the id packet, failure
// as an epoll event or the time-out. The pending slot is taken only once the connect is under way,
// which is why the early returns go to ConnectFailed and not to RetryConnect, which gives a slot
// back.
void Worker::Connect(int index) {
    Bot& bot = bots_[static_cast<size_t>(index)];
    ++bot.attempts;
    bot.fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (bot.fd < 0) {
        return ConnectFailed(bot);
    }
    const int one = 1;
    setsockopt(bot.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    // The port is picked at connect, per destination, so ports held in TIME_WAIT elsewhere do not run out.
    setsockopt(bot.fd, IPPROTO_IP, IP_BIND_ADDRESS_NO_PORT, &one, sizeof one);
    sockaddr_in local = config_.source;
    local.sin_port = 0;
    if (::bind(bot.fd, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0 ||
        (::connect(bot.fd, reinterpret_cast<const sockaddr*>(&config_.stream), sizeof config_.stream) != 0 &&
         errno != EINPROGRESS)) {
        ::close(bot.fd);
        bot.fd = -1;
        return ConnectFailed(bot);
    }
    epoll_event ev{};
    // Level-triggered, so unread data is reported again at the next wait. EPOLLRDHUP also wakes
    // the loop when the peer shuts down its side.
    ev.events = EPOLLIN | EPOLLRDHUP;
    ev.data.fd = bot.fd;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, bot.fd, &ev);
    byFd_[bot.fd] = index;
    ++pendingConnects_;
    // The raised serial voids the time-out of an earlier connect of the same bot.
    timers_.push({Clock::now() + ConnectPatience, index, Timer::ConnectTimeout, ++bot.connectSerial});
}

// Once every bot has its id, or when the connect phase has lasted too long: how many hold a stream.
void Worker::AnnounceConnected() {
    // The line goes out once; a bot that finishes after the deadline does not send a second.
    if (announcedConnected_) return;
    announcedConnected_ = true;
    // Bots connected, connect failures, accounts made: 98 up, 2 failed and 100 accounts give
    // "connected 98 2 100".
    const std::string line = "connected " + std::to_string(connected_) + " " +
                             std::to_string(connectFailures_) + " " + std::to_string(accountsMade_) + "\n";
    (void)!::write(reportFd_, line.data(), line.size());
}

void Worker::Connected(int index) {
    (void)index;
    // A bot back from a drop goes through Rejoin instead, so connected_ counts a bot once.
    if (++connected_ + failedBots_ == bots_.size()) AnnounceConnected();
}

// Sign-up, then login: the token proves the account to the realtime server.
void Worker::MakeAccount(int index) {
    // Account timers lead back here as well. A bot whose sign-up worked but whose login was put
    // off goes straight to the login, as its name is already taken by itself.
    if (bots_[static_cast<size_t>(index)].account != 0) return Login(index);
    // With the tag "a", firstIndex 200 and index 5 the name is "lga_205". Login must build the
    // same one.
    const std::string name = "lg" + config_.runTag + "_" + std::to_string(config_.firstIndex + index);
    const json signUp = {{"UserName", name}, {"Password", AccountPassword}};
    webPool_->Post("/api/Users/SignUp", signUp.dump(), [this, index](int status, const std::string& text) {
        if (status == 503) return AccountLater(index);
        // With exceptions turned off, text that is not JSON gives a discarded value, which then
        // fails the is_object test.
        const auto answer = json::parse(text, nullptr, false);
        if (status != 200 || !answer.is_object() || !answer["id"].is_number_integer()) {
            std::cerr << "brenvo-loadgen: sign-up: " << status << " " << text << std::endl;
            return AccountDone(index, false);
        }
        bots_[static_cast<size_t>(index)].account = answer["id"].get<int64_t>();
        Login(index);
    });
}

void Worker::Login(int index) {
    const std::string name = "lg" + config_.runTag + "_" + std::to_string(config_.firstIndex + index);
    const json login = {
        {"UserName", name}, {"Password", AccountPassword}, {"DeviceName", "loadgen"}, {"DeviceType", 0}};
    webPool_->Post(
        "/api/Users/Login", login.dump(),
        [this, index](int status, const std::string& text) {
            if (status == 503) return AccountLater(index);
            const auto answer = json::parse(text, nullptr, false);
            if (status != 200 || !answer.is_object() || !answer["token"].is_string()) {
                std::cerr << "brenvo-loadgen: login: " << status << " " << text << std::endl;
                return AccountDone(index, false);
            }
            // From here on Call sends this with the bot's requests, unless it is given other
            // headers.
            bots_[static_cast<size_t>(index)].token = answer["token"].get<std::string>();
            AccountDone(index, true);
        },
        "deviceId: loadgen-" + std::to_string(config_.firstIndex + index) + "\r\n");
}

void Worker::AccountLater(int index) {
    // The random wait spreads the retries, so bots turned away together do not all come back at
    // the same moment. The number of tries has no limit.
    const auto wait = std::chrono::milliseconds(std::uniform_int_distribution<int>(100, 500)(random_));
    timers_.push({Clock::now() + wait, index, Timer::Account, 0});
}

// Ends the account phase for one bot, whether it worked or not. The last bot to finish opens the
// streams for all, so that no stream gets its id before the token needed to link it.
void Worker::AccountDone(int index, bool made) {
    Bot& bot = bots_[static_cast<size_t>(index)];
    if (made) ++accountsMade_;
    if (!made) {
        ++errors_;  // it plays without an account, and is never dropped
        // Account 0 makes Packet skip the link when the id arrives, and the empty token makes Call
        // send no authorization.
        bot.account = 0;
        bot.token.clear();
    }
    if (++accountsDone_ < bots_.size()) return;
    connecting_ = true;
    ConnectMore();
}

// Runs `then` on failure too, with false. The request names the stream by its id, so a bot that
// comes back on a new stream has to be linked again.
void Worker::LinkAccount(int index, std::function<void(bool)> then) {
    const Bot& bot = bots_[static_cast<size_t>(index)];
    const json body = {{"Id", bot.id}, {"Key", "myId"}, {"Value", bot.account}};
    pool_->Post(
        "/client/addDataOnMemory", body.dump(),
        [this, then = std::move(then)](int status, const std::string&) {
            if (status != 200) ++errors_;
            then(status == 200);
        },
        Bearer(bot));
}

// Breaks the stream on purpose in mid-match, to try getting the seat back later. A bot between
// matches, already away or without an id is left alone. inMatch stays set, because the duel is not
// over for the bot.
void Worker::DropForAWhile(int index) {
    Bot& bot = bots_[static_cast<size_t>(index)];
    if (bot.fd < 0 || !bot.inMatch || bot.away || bot.id.empty()) return;
    DropStream(bot);  // a close the server sees at once; the seat is held from there
    // With no id the bot counts as connecting again, so a failure of its new stream leads to
    // RetryConnect and not to lost_.
    bot.id.clear();
    bot.away = true;
    bot.rejoining = false;
    bot.myTurn = false;
    bot.waitingWord = false;  // a word in flight is the server's to judge; the state sent back tells
    bot.droppedAt = Clock::now();
    // Voids a think timer or a refusal still on its way from the turn being left.
    ++bot.turnSerial;
    ++drops_;
    timers_.push({Clock::now() + std::chrono::milliseconds(config_.dropPauseMs), index, Timer::Reconnect, 0});
}

// Runs when an away bot has the id of its new stream: links the account, then asks for the seat. A
// success with a null result means the duel goes on, a success with anything else that it ended
// meanwhile, and a failure that the seat is gone.
void Worker::Rejoin(int index) {
    LinkAccount(index, [this, index](bool linked) {
        Bot& bot = bots_[static_cast<size_t>(index)];
        if (!linked || bot.fd < 0) {
            // Queue passes over a bot that is away or in a match, so both flags are cleared before
            // it is called.
            bot.away = false;
            ++lostToDrop_;
            bot.inMatch = false;
            return Queue(index);
        }
        // Set before the call, because the resume packet may arrive on the stream ahead of the
        // HTTP answer and is counted only while this is set.
        bot.rejoining = true;
        Call(index, Calls::RejoinGame, {{P(Params::NetId), bot.id}},
             [this, index](bool success, const json& result) {
                 Bot& b = bots_[static_cast<size_t>(index)];
                 b.away = false;
                 if (success && result.is_null()) return;  // its 1008 counts it resumed
                 b.rejoining = false;
                 b.inMatch = false;
                 if (success)
                     ++endedAway_;  // its 1002 came before this answer
                 else
                     ++lostToDrop_;
                 if (playing_) Queue(index);
             });
    });
}

void Worker::SendStream(Bot& bot, const std::string& bytes) {
    const ssize_t n = ::send(bot.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n != static_cast<ssize_t>(bytes.size())) ++errors_;  // a 4-byte pong always fits an idle socket
}

// Reads until the socket has nothing left, then takes whole messages off the front of the buffer.
// The stream mixes a bare "ping" with JSON ended by "<eof>", so both forms are looked for at each
// position.
void Worker::OnStream(int index, uint32_t events) {
    Bot& bot = bots_[static_cast<size_t>(index)];
    char chunk[8192];
    bool closed = (events & (EPOLLERR | EPOLLHUP)) != 0;
    for (;;) {
        const ssize_t n = ::recv(bot.fd, chunk, sizeof chunk, 0);
        if (n > 0) {
            bot.in.append(chunk, static_cast<size_t>(n));
            continue;
        }
        // A return of 0 is the peer's close; EAGAIN only means there is nothing more for now.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) closed = true;
        break;
    }
    // With ping{"Issue":2}<eof>pi in the buffer, this moves to 4 after the ping and to 20 after
    // the packet. The "pi" is neither form yet and stays for the next read.
    size_t at = 0;
    for (;;) {
        if (bot.in.compare(at, 4, "ping") == 0) {
            at += 4;
            SendStream(bot, "pong");
            continue;
        }
        const size_t end = bot.in.find("<eof>", at);
        if (end == std::string::npos) break;
        const auto packet = json::parse(bot.in.begin() + static_cast<long>(at),
                                        bot.in.begin() + static_cast<long>(end), nullptr, false);
        at = end + 5;
        if (packet.is_object())
            Packet(index, packet);
        else
            ++errors_;
    }
    bot.in.erase(0, at);
    // Looked at last, so that packets which came just before the close are still handled. A stream
    // that already had its id counts as lost and is not reopened.
    if (closed) {
        if (bot.id.empty()) return RetryConnect(index);
        ++lost_;
        DropStream(bot);
    }
}

// Posts one game function and hands the outcome to `then`, if there is one. A status other than
// 200 or an answer of the wrong shape counts in errors_ and gives false with a null result. A
// well-formed refusal also gives false but is not an error.
void Worker::Call(int index, Brenvo::Protocol::GameCall call, nlohmann::ordered_json params,
                  std::function<void(bool, const json&)> then, const std::string& headers) {
    // A bot with an account links its stream with its token, and from then on the server takes a call
    // acting for that stream only with the token, as the game sends it on every call.
    const Bot& bot = bots_[static_cast<size_t>(index)];
    const std::string sent = headers.empty() && !bot.token.empty() ? Bearer(bot) : headers;
    // The parameters in the order the client sends them.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (auto& [name, value] : params.items()) list.push_back({{"ParameterName", name}, {"Value", value}});
    nlohmann::ordered_json body;
    body["MicroServiceName"] = P(Brenvo::Protocol::MicroService);
    body["ModuleName"] = P(call.module);
    body["FunctionName"] = P(call.function);
    body["Params"] = std::move(list);
    pool_->Post(
        "/microServices/callFunction", body.dump(),
        [this, then = std::move(then)](int status, const std::string& text) {
            if (status != 200) {
                ++errors_;
                if (then) then(false, nullptr);
                return;
            }
            const auto answer = json::parse(text, nullptr, false);
            if (!answer.is_object() || !answer["Body"].is_object()) {
                ++errors_;
                if (then) then(false, nullptr);
                return;
            }
            if (then) then(answer["Body"].value("Success", false), answer["Body"]["Result"]);
        },
        sent);
}

void Worker::Queue(int index) {
    Bot& bot = bots_[static_cast<size_t>(index)];
    // Callers need not check the bot first; one that cannot queue now is passed over.
    if (bot.fd < 0 || bot.inMatch || bot.id.empty() || bot.away) return;
    Call(index, Calls::AddToQueue, {{P(Params::NetId), bot.id}, {P(Params::Type), bot.type}});
}

void Worker::ThinkLater(int index) {
    const double think = std::uniform_real_distribution<double>(config_.thinkMin, config_.thinkMax)(random_);
    // Stamped with the current turnSerial, so a new turn must raise the serial before it calls
    // this. A think of 1.25 s becomes 1250000 microseconds.
    timers_.push({Clock::now() + std::chrono::microseconds(static_cast<int64_t>(think * 1e6)), index,
                  Timer::Think, bots_[static_cast<size_t>(index)].turnSerial});
}

void Worker::Think(int index) {
    Bot& bot = bots_[static_cast<size_t>(index)];
    if (!bot.myTurn || bot.fd < 0) return;
    const std::vector<std::string>* candidates = config_.all;
    if (!bot.letter.empty()) {
        const auto it = config_.byLetter->find(bot.letter);
        if (it == config_.byLetter->end()) return;  // a dead end: the turn runs out
        candidates = &it->second;
    }
    if (candidates->empty()) return;
    // Starts at a random word and goes round the list once: with 5 words and start 3 it tries 3,
    // 4, 0, 1, 2. If all are used, nothing is sent and the turn runs out.
    const size_t start = std::uniform_int_distribution<size_t>(0, candidates->size() - 1)(random_);
    for (size_t k = 0; k < candidates->size(); ++k) {
        const std::string& word = (*candidates)[(start + k) % candidates->size()];
        if (bot.used.count(word)) continue;
        bot.myTurn = false;
        bot.waitingWord = true;
        // Start of the round trip that goes into rtt_, which runs from the HTTP request to the
        // word's packet on the stream, not to the HTTP answer.
        bot.sentAt = Clock::now();
        const uint64_t serial = bot.turnSerial;
        Call(index, Calls::CheckWord, {{P(Params::GameId), bot.gameId}, {P(Params::Word), word}},
             [this, index, serial, word](bool success, const json&) {
                 if (success) return;
                 ++refused_;
                 // Out of step with the match (it ended, or the word was taken): try another while the turn
                 // lasts, after a moment's thought as a player would.
                 Bot& b = bots_[static_cast<size_t>(index)];
                 // A new turn, or a word, match end or drop that cleared waitingWord, makes this
                 // refusal stale; acting on it would have the bot play out of turn.
                 if (b.turnSerial != serial || !b.waitingWord) return;
                 b.used.insert(word);
                 b.waitingWord = false;
                 b.myTurn = true;
                 ThinkLater(index);
             });
        return;
    }
}

// Both sides of an accepted request join the custom match and say they are ready.
void Worker::JoinAndReady(int index, const std::string& matchId, int type) {
    Call(index, Calls::CreateOrJoinCustomMatch,
         {{P(Params::NetId), bots_[static_cast<size_t>(index)].id},
          {P(Params::MatchId), matchId},
          {P(Params::Type), type}},
         [this, index, matchId](bool joined, const json&) {
             Bot& me = bots_[static_cast<size_t>(index)];
             if (!joined) return Queue(index);
             me.gameId = matchId;
             // Set before ReadyGame goes out. It also keeps the RequeueIfIdle timer of the last
             // match from queueing a bot whose rematch is starting.
             me.inMatch = true;
             Call(index, Calls::ReadyGame, {{P(Params::NetId), me.id}, {P(Params::GameId), matchId}});
         });
}

// Applies one server packet to the bot's state and sends the call that follows from it, if any.
// Both sides of a duel get packets on their own streams, so what happens once per duel, such as a
// word or a win, has to be counted on one side only.
void Worker::Packet(int index, const json& packet) {
    Bot& bot = bots_[static_cast<size_t>(index)];
    const int issue = packet.value("Issue", 0);
    const json& content = packet["Content"];
    // Report judges stuck matches by this time. DuelResumed lies outside the range and sets it for
    // itself.
    if (issue >= Protocol::ChannelFound && issue <= Protocol::TurnStarted) bot.moved = Clock::now();
    switch (issue) {
        case 2:  // the connection id
            bot.id = content.get<std::string>();
            // The slot is free as soon as the id is here, without waiting for the link, and
            // ConnectMore below fills it.
            --pendingConnects_;
            if (bot.away) {
                Rejoin(index);
            } else if (bot.account != 0) {
                // The result is not looked at: a bot whose link failed still counts as connected,
                // and LinkAccount has counted the error.
                LinkAccount(index, [this, index](bool) { Connected(index); });
            } else {
                Connected(index);
            }
            ConnectMore();
            return;
        case Protocol::DuelResumed: {
            // The 1004 that follows sets the turn.
            bot.gameId = content.value(P(Protocol::DuelStateContent::MatchId), "");
            bot.inMatch = true;
            // Rebuilt from the server's list, since the opponent may have played words while the
            // bot was away.
            bot.used.clear();
            for (const auto& w : content[P(Protocol::DuelStateContent::Words)])
                bot.used.insert(w.value("word", ""));
            for (const auto& player : content[P(Protocol::DuelStateContent::Players)])
                if (player.value("Id", "") != bot.id) bot.opponent = player.value("Id", "");
            bot.moved = Clock::now();
            if (bot.rejoining) ++resumed_;
            bot.rejoining = false;
            return;
        }
        case Protocol::OpponentBack:
            // An opponent back on a new stream has a new id, which the rematch request must name.
            // If the packet has none, the old one stays.
            bot.opponent = content.value(P(Protocol::SeatHeldContent::NewId), bot.opponent);
            return;
        case Protocol::ChannelFound:
            bot.gameId = content.get<std::string>();
            bot.inMatch = true;
            Call(index, Calls::ReadyGame, {{P(Params::NetId), bot.id}, {P(Params::GameId), bot.gameId}});
            return;
        case Protocol::MatchStarted:
            bot.used.clear();
            bot.inMatch = true;
            // Here the players are plain ids, while DuelResumed has objects with an Id.
            for (const auto& player : content[P(Protocol::MatchStartedContent::Players)])
                if (player != bot.id) bot.opponent = player.get<std::string>();
            return;
        case Protocol::WordPlayed: {
            // Both sides note the word as used, but only the sender times and counts it.
            bot.used.insert(content.value(P(Protocol::WordPlayedContent::Word), ""));
            if (content.value(P(Protocol::WordPlayedContent::SenderId), "") == bot.id && bot.waitingWord) {
                bot.waitingWord = false;
                rtt_.Add(
                    std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - bot.sentAt).count());
                ++words_;
                // The counter comes last in the chain, so only words by bots that have an account
                // move it. With dropPerWords 100, the bot that plays the hundredth such word is
                // the one dropped.
                if (config_.dropPerWords > 0 && playing_ && bot.account != 0 &&
                    ++wordsSinceDrop_ >= static_cast<uint64_t>(config_.dropPerWords)) {
                    wordsSinceDrop_ = 0;
                    // At a random moment of the next turn or two: in the opponent's turn or its own.
                    const double after =
                        std::uniform_real_distribution<double>(0, 2 * config_.thinkMax)(random_);
                    // endSerial ties the drop to this match, so it does nothing if the match ends
                    // first. With thinkMax 1.5 it comes within 3 s.
                    timers_.push({Clock::now() + std::chrono::microseconds(static_cast<int64_t>(after * 1e6)),
                                  index, Timer::Drop, bot.endSerial});
                }
            }
            return;
        }
        case Protocol::TurnStarted: {
            const std::string first = content.value(P(Protocol::TurnContent::FirstChar), "");
            // "Any word" can come as an empty string or as a zero character; both become "", which
            // is what Think tests.
            bot.letter = (first.empty() || first[0] == '\0') ? std::string() : first;
            bot.myTurn = content.value(P(Protocol::TurnContent::CurrentTurn), "") == bot.id;
            bot.roundSeconds = content.value(P(Protocol::TurnContent::EachRoundTime), 0);
            // Tested before the flag is cleared: a word that was accepted has already cleared it
            // in WordPlayed.
            if (bot.waitingWord) ++lostWords_;
            bot.waitingWord = false;
            // Raised before ThinkLater, which copies it into the timer; in the other order the
            // timer would be stale from the start.
            ++bot.turnSerial;
            if (bot.myTurn) ThinkLater(index);
            return;
        }
        case Protocol::MatchEnded: {
            bot.inMatch = false;
            bot.myTurn = false;
            bot.waitingWord = false;
            // The content is compared as the winner's id. Only the winner counts the end and asks
            // for a rematch, so a duel is not counted twice and the two sides do not send crossing
            // requests.
            const bool won = content == bot.id;
            if (won) ++duelEnds_;
            ++bot.endSerial;
            if (!playing_) return;
            if (won && !bot.opponent.empty()) {
                Call(index, Calls::RequestToJoinMatch,
                     {{P(Params::SenderId), bot.id},
                      {P(Params::OpponentId), bot.opponent},
                      {P(Params::Type), bot.type}},
                     [this, index](bool success, const json&) {
                         if (!success) Queue(index);
                     });
            }
            // Set on both sides, whatever comes of the request. If no new match has begun when it
            // fires, the bot goes back to the queue.
            timers_.push({Clock::now() + RematchPatience, index, Timer::RequeueIfIdle, bot.endSerial});
            return;
        }
        case Protocol::NobodyFound:
            if (playing_) Queue(index);
            return;
        case Protocol::MatchRequest: {
            const std::string requester = packet.value("Id", "");
            const std::string matchId = content.value(P(Protocol::RequestContent::MatchId), "");
            const int type = content.value(P(Protocol::RequestContent::Type), 1);
            // The asked side's half of a rematch: accept, then join. The requester joins when
            // MatchRequestAccepted reaches it.
            Call(index, Calls::AcceptJoinMatch,
                 {{P(Params::RequesterId), requester},
                  {P(Params::OpponentId), bot.id},
                  {P(Params::MatchId), matchId},
                  {P(Params::Type), type}},
                 [this, index, matchId, type](bool success, const json&) {
                     if (!success) return Queue(index);
                     JoinAndReady(index, matchId, type);
                 });
            return;
        }
        case Protocol::MatchRequestAccepted:
            JoinAndReady(index, content.value(P(Protocol::RequestContent::MatchId), ""),
                         content.value(P(Protocol::RequestContent::Type), 1));
            return;
        default:
            return;
    }
}

void Worker::OnCommand() {
    char chunk[256];
    const ssize_t n = ::read(commandFd_, chunk, sizeof chunk);
    // End of file or a read error ends the worker too, so it does not run on once the commanding
    // side has closed its end.
    if (n <= 0) {
        quit_ = true;
        return;
    }
    // A read can stop in mid-line: "play\nmea" runs play and keeps "mea" until the rest arrives.
    commandBuffer_.append(chunk, static_cast<size_t>(n));
    for (size_t eol; (eol = commandBuffer_.find('\n')) != std::string::npos;) {
        const std::string command = commandBuffer_.substr(0, eol);
        commandBuffer_.erase(0, eol + 1);
        if (command == "play") {
            playing_ = true;
            for (size_t i = 0; i < bots_.size(); ++i) Queue(static_cast<int>(i));
        } else if (command == "measure") {
            // Bots, matches and timers are left as they are, so measuring can begin in the middle
            // of play.
            rtt_.Clear();
            words_ = duelEnds_ = refused_ = errors_ = lost_ = lostWords_ = 0;
            drops_ = resumed_ = endedAway_ = lostToDrop_ = 0;
        } else if (command == "report") {
            Report();
        } else if (command == "quit") {
            quit_ = true;
        }
    }
}

void Worker::Report() {
    // Stuck: in a match that has sent nothing for longer than its turn (or the wait for both players)
    // and a few seconds more; by then the turn must have passed or the match ended.
    const auto now = Clock::now();
    uint64_t stuck = 0, away = 0;
    for (const Bot& bot : bots_) {
        // A turn time of 30 s allows 35 s of silence; with no turn packet yet roundSeconds is 0
        // and the limit is 20 s.
        if (bot.fd >= 0 && bot.inMatch && !bot.away &&
            now - bot.moved > std::chrono::seconds(std::max(bot.roundSeconds, 15) + 5))
            ++stuck;
        // Away or asking for its seat: stuck once well past the pause.
        if (bot.away || bot.rejoining) {
            if (now - bot.droppedAt >
                std::chrono::milliseconds(config_.dropPauseMs) + std::chrono::seconds(10))
                ++stuck;
            else
                ++away;
        }
    }
    std::ostringstream out;
    // The fields carry no names and are told apart by position alone, so a change of order here
    // must be made in the reader too.
    out << "report " << words_ << ' ' << duelEnds_ << ' ' << refused_ << ' ' << errors_ + pool_->Failures()
        << ' ' << lost_ << ' ' << stuck << ' ' << lostWords_ << ' ' << drops_ << ' ' << resumed_ << ' '
        << endedAway_ << ' ' << lostToDrop_ << ' ' << away << ' ' << rtt_.MaxMicros();
    const auto& counts = rtt_.Counts();
    // Only filled buckets are written, as index:count, so three samples in bucket 12 give "12:3".
    for (size_t i = 0; i < counts.size(); ++i)
        if (counts[i]) out << ' ' << i << ':' << counts[i];
    out << '\n';
    const std::string line = out.str();
    size_t sent = 0;
    // A write may take only part of a long line, so the next one goes on from where it stopped.
    while (sent < line.size()) {
        const ssize_t n = ::write(reportFd_, line.data() + sent, line.size() - sent);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
}

int Worker::Run() {
    epoll_ = epoll_create1(EPOLL_CLOEXEC);
    pool_ = std::make_unique<HttpPool>(epoll_, config_.api, config_.source, config_.httpConnections);
    if (config_.accounts)
        webPool_ = std::make_unique<HttpPool>(epoll_, config_.web, config_.source, config_.httpConnections);
    epoll_event ev{};
    ev.events = EPOLLIN;
    ev.data.fd = commandFd_;
    epoll_ctl(epoll_, EPOLL_CTL_ADD, commandFd_, &ev);

    bots_.resize(static_cast<size_t>(config_.clients));
    for (int i = 0; i < config_.clients; ++i) {
        // Unless the config names one type, bots 0 and 1 get type 0, 2 and 3 get type 1, 4 and 5
        // type 0 again.
        const int global = config_.firstIndex + i;
        // Bots pair up in order, so a pair shares a type.
        bots_[static_cast<size_t>(i)].type = config_.type == "classic" ? 1
                                             : config_.type == "death" ? 0
                                                                       : (global / 2) % 2;
    }
    // With accounts, the last AccountDone starts the connects. With no bots it would never be
    // called, so that case takes the direct way too.
    if (webPool_ && !bots_.empty()) {
        for (int i = 0; i < config_.clients; ++i) MakeAccount(i);
    } else {
        connecting_ = true;
        ConnectMore();
    }

    std::vector<epoll_event> events(1024);
    auto connectDeadline = Clock::now() + std::chrono::seconds(120);
    bool wasConnecting = connecting_;
    while (!quit_) {
        // The 120 s run from the first connects, so the time spent making accounts is not held
        // against them.
        if (connecting_ && !wasConnecting) connectDeadline = Clock::now() + std::chrono::seconds(120);
        wasConnecting = connecting_;
        if (connecting_ && !announcedConnected_ && Clock::now() > connectDeadline) AnnounceConnected();
        // The cap of 50 ms keeps the deadline check above running when no event or timer is due.
        int waitMs = 50;
        if (!timers_.empty()) {
            // Rounded up: a wait rounded down to 0 ms would spin until the timer is due.
            const auto left =
                std::chrono::ceil<std::chrono::milliseconds>(timers_.top().at - Clock::now()).count();
            waitMs = static_cast<int>(std::clamp<int64_t>(left, 0, 50));
        }
        const int ready = epoll_wait(epoll_, events.data(), static_cast<int>(events.size()), waitMs);
        for (int k = 0; k < ready; ++k) {
            const int fd = events[k].data.fd;
            if (fd == commandFd_) {
                OnCommand();
                continue;
            }
            // OnEvent tells whether the descriptor was the pool's own, so an event is offered to
            // each owner in turn until one takes it.
            if (pool_->OnEvent(fd, events[k].events)) continue;
            if (webPool_ && webPool_->OnEvent(fd, events[k].events)) continue;
            const auto it = byFd_.find(fd);
            if (it != byFd_.end()) OnStream(it->second, events[k].events);
        }
        // Read once for the whole pass, so timers that handlers set for later wait until events
        // have had their turn.
        const auto now = Clock::now();
        while (!timers_.empty() && timers_.top().at <= now) {
            // Copied and popped before it is handled, since the handlers push new timers and may
            // change the top.
            const Timer timer = timers_.top();
            timers_.pop();
            Bot& bot = bots_[static_cast<size_t>(timer.bot)];
            if (timer.kind == Timer::Think && timer.serial == bot.turnSerial) Think(timer.bot);
            if (timer.kind == Timer::ConnectTimeout && timer.serial == bot.connectSerial && bot.id.empty())
                RetryConnect(timer.bot);
            if (timer.kind == Timer::RequeueIfIdle && timer.serial == bot.endSerial && !bot.inMatch &&
                playing_)
                Queue(timer.bot);
            if (timer.kind == Timer::Account) MakeAccount(timer.bot);
            if (timer.kind == Timer::Drop && timer.serial == bot.endSerial) DropForAWhile(timer.bot);
            if (timer.kind == Timer::Reconnect && bot.away) {
                // The return after a drop gets a full set of tries, whatever the first connect
                // used up.
                bot.attempts = 0;
                Connect(timer.bot);
            }
        }
    }
    for (auto& bot : bots_)
        if (bot.fd >= 0) ::close(bot.fd);
    // The pools were given the epoll descriptor, so they go before it is closed.
    pool_.reset();
    webPool_.reset();
    ::close(epoll_);
    return 0;
}

}  // namespace

int RunWorker(const WorkerConfig& config, int commandFd, int reportFd) {
    Worker worker(config, commandFd, reportFd);
    return worker.Run();
}

}  // namespace Loadgen
