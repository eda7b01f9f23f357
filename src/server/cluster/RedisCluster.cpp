/*
 * Joins one server node to the others through Redis: keys, sets and scripts hold the shared state,
 * and publish/subscribe channels carry messages between nodes. Callers either wait for Redis on
 * one of a few pooled connections (Sync, SyncPipeline) or queue a write that a single writer
 * thread sends in batches (Async, Publish). Separate threads beat the heartbeat, listen to the
 * channels, answer calls forwarded by other nodes and run queued tasks. A forwarded call waits in
 * calls_ until its answer, its deadline, a deaf target or Stop takes it out. stateMutex_ guards
 * the node lists, pending calls and handlers, and callbacks run after it is released.
 */
#include "server/cluster/RedisCluster.h"

#include <algorithm>
#include <charconv>
#include <iostream>
#include <stdexcept>

#include "server/cluster/RedisKeys.h"

namespace BrenvoServer::Cluster {

namespace {

// The text is itself the member of the "hosted" set, so removing a player needs the same five
// fields that added it. HostedBy reads them back in this order.
std::string HostedEntry(const HostedPlayer& p) {
    return Encode({p.player, p.matchId, p.opponent, std::to_string(p.playerAccount),
                   std::to_string(p.opponentAccount)});
}

}  // namespace

RedisCluster::RedisCluster(NodeSettings settings) : settings_(std::move(settings)) {
    if (!ValidNode(settings_.node))
        throw std::invalid_argument(std::string("node id must be one of a-z or 0-9, not \"") +
                                    settings_.node + "\"");
    for (size_t i = 0; i < SyncConnections; ++i)
        sync_.push_back(std::make_unique<SyncConnection>(settings_.redis));
    const std::string me(1, settings_.node);
    // NX sets the key only when it is absent, so of two processes started with the same id one
    // gets nil and stops here. The claim has to precede the clean-up, which would otherwise wipe
    // the entries of a live node.
    const auto claimed =
        Sync({"SET", Key("node", me), "1", "NX", "PX", std::to_string(settings_.keepAlive.count())});
    if (claimed.IsNil())
        throw std::invalid_argument(
            "node id " + me + " is in use by a live node (or one that stopped less than a keep-alive ago)");
    // What an earlier run of this node left behind.
    CleanUp(settings_.node);
    // A process that is just starting hosts no match, so the list of its hosted players starts
    // empty.
    Sync({"DEL", Key("hosted", me)});
    Sync({"SADD", Prefix + "nodes", me});
    // Nodes that registered once but have no heartbeat key died without cleaning up, perhaps while
    // no other node ran; this node does it for them. The rest form the first live_ set.
    const auto nodes = Sync({"SMEMBERS", Prefix + "nodes"});
    for (const auto& n : nodes.elements) {
        if (n.text.size() != 1) continue;
        if (Sync({"EXISTS", Key("node", n.text)}).integer == 1)
            live_.insert(n.text[0]);
        else
            CleanUp(n.text[0]);
    }
    // The threads start last: they use the state filled above, and an exception thrown earlier
    // leaves no running thread behind.
    write_ = std::thread([this] { Write(); });
    tasker_ = std::thread([this] { RunTasks(); });
    listen_ = std::thread([this] { Listen(); });
    beat_ = std::thread([this] { Beat(); });
    for (int i = 0; i < 4; ++i) workers_.emplace_back([this] { Work(); });
}

RedisCluster::~RedisCluster() { Stop(); }

void RedisCluster::Stop() {
    // The exchange lets one caller through; a later one, such as the destructor after an explicit
    // Stop, returns at once.
    if (stopping_.exchange(true)) return;
    stopSignal_.notify_all();
    workReady_.notify_all();
    // The joins follow the flow of work: first the threads that take in messages and calls, then
    // the workers, then the task thread. The writer comes last because it returns only when its
    // queue is empty, so answers the workers have just published still go out.
    if (beat_.joinable()) beat_.join();
    if (listen_.joinable()) listen_.join();
    for (auto& worker : workers_) worker.join();
    workers_.clear();
    taskReady_.notify_all();
    if (tasker_.joinable()) tasker_.join();
    writeReady_.notify_all();
    if (write_.joinable()) write_.join();
    // ForwardAsync checks stopping_ under this same mutex, so a call is either registered before
    // the swap and answered 503 here, or refused. None can slip in afterwards and wait forever.
    std::map<uint64_t, PendingCall> pending;
    {
        std::lock_guard lock(stateMutex_);
        pending.swap(calls_);
    }
    for (auto& [number, call] : pending) call.done(HttpResponse{503, {}, {}, {}, {}});
    // The node leaves at once: the others need not wait for the heartbeat to expire.
    try {
        const std::string me(1, settings_.node);
        // The node's key is deleted after the clean-up, so no new process can claim the id while
        // old entries are still being removed. If Redis fails here, the key expires by itself and
        // the other nodes notice that.
        CleanUp(settings_.node);
        Sync({"DEL", Key("node", me)});
        Sync({"PUBLISH", AllChannel, Tagged('l', std::string(1, settings_.node))});
    } catch (const std::exception&) {
    }
}

// Redis serves nobody else while a script runs, so the work is cut into rounds of at most 500. A
// reply below 500 ends it: replies of 500, 500 and 200 make three rounds, and a reply of exactly
// 500 costs one more.
void RedisCluster::CleanUp(char node) {
    constexpr int64_t Batch = 500;
    while (Sync(Eval(CleanupScript, {std::string(1, node), std::to_string(Batch)})).integer >= Batch) {
    }
}

RedisReply RedisCluster::Sync(const std::vector<std::string>& args) {
    auto [sync, lock] = TakeSync();
    return sync->connection.Command(args);
}

// Picks a free pooled connection, starting one further along on each call to spread the load. With
// four connections and a counter at 5, it tries 1, 2, 3 and 0. When all are busy it waits for the
// first one tried. The returned lock must be held for as long as the connection is used.
std::pair<RedisCluster::SyncConnection*, std::unique_lock<std::mutex>> RedisCluster::TakeSync() {
    const size_t first = nextSync_.fetch_add(1, std::memory_order_relaxed);
    for (size_t i = 0; i < sync_.size(); ++i) {
        SyncConnection* candidate = sync_[(first + i) % sync_.size()].get();
        std::unique_lock lock(candidate->mutex, std::try_to_lock);
        if (lock) return {candidate, std::move(lock)};
    }
    SyncConnection* next = sync_[first % sync_.size()].get();
    return {next, std::unique_lock(next->mutex)};
}

// Queues a write for the writer thread without waiting for Redis. False means the queue was full;
// `written` is then not called and the caller has to deal with the refusal. After true, `written`
// runs on the writer thread.
bool RedisCluster::Async(std::vector<std::string> args, std::function<void(bool)> written) {
    {
        std::lock_guard lock(writeMutex_);
        if (writes_.size() >= MaxQueuedWrites) {
            // Said once in a while: Redis has not taken writes for a long time.
            if (refusedWrites_.fetch_add(1) % 10000 == 0)
                std::cerr << "cluster: warning: " << MaxQueuedWrites
                          << " writes wait for Redis; writes are refused" << std::endl;
            return false;
        }
        writes_.push_back({std::move(args), std::move(written)});
    }
    writeReady_.notify_one();
    return true;
}

// Queues a task for the single task thread, so tasks run one at a time in the order given. False
// is returned only when too many are waiting.
bool RedisCluster::Later(std::function<void()> task) {
    {
        std::lock_guard lock(taskMutex_);
        if (stopping_) return true;  // dropped: the node leaves, and what it shared goes with it
        if (tasks_.size() >= MaxQueuedTasks) return false;
        tasks_.push_back(std::move(task));
    }
    taskReady_.notify_one();
    return true;
}

void RedisCluster::RunTasks() {
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(taskMutex_);
            taskReady_.wait(lock, [&] { return !tasks_.empty() || stopping_; });
            if (stopping_) return;  // the node leaves: what it shared is cleaned up with it
            task = std::move(tasks_.front());
            tasks_.pop_front();
        }
        // Run without the lock, so a task may itself call Later. A failure is logged and costs
        // only that task, not the thread.
        try {
            task();
        } catch (const std::exception& e) {
            std::cerr << "cluster: warning: a task failed: " << e.what() << std::endl;
        }
    }
}

// True means the message was queued, not that the node received it; Write finds out later whether
// anyone was listening.
bool RedisCluster::Publish(char node, std::string message) {
    return Async({"PUBLISH", NodeChannel(node), std::move(message)});
}

namespace {

// Messages of one batch for the same node go as one bundle ('b' and the encoded messages), which saves
// Redis a command and a delivery per message. A node channel's messages keep their order, and nothing
// moves past a write of another kind (a close on the channel for all), which every node also reads.
std::vector<std::vector<std::string>> Bundled(std::vector<std::vector<std::string>> batch) {
    std::vector<std::vector<std::string>> out;
    std::map<std::string, std::vector<std::string>>
        open;  // node channel -> its messages since the last barrier
    // Sends what has gathered per channel and starts afresh. A lone message goes out bare, without
    // the 'b' wrapper. Channels come out in the map's key order, so order is kept within a node's
    // channel but not between two nodes.
    auto flush = [&] {
        for (auto& [channel, messages] : open)
            out.push_back({"PUBLISH", channel,
                           messages.size() == 1 ? std::move(messages[0]) : Tagged('b', Encode(messages))});
        open.clear();
    };
    const std::string nodePrefix = Prefix + "n:";
    for (auto& command : batch) {
        if (command.size() == 3 && command[0] == "PUBLISH" && command[1].starts_with(nodePrefix)) {
            open[command[1]].push_back(std::move(command[2]));
            continue;
        }
        // Every other command is a barrier. Messages 1 and 2 for node a, a close for all, then
        // message 3 for a become a bundle of 1 and 2, the close, and message 3 alone.
        flush();
        out.push_back(std::move(command));
    }
    flush();
    return out;
}

}  // namespace

void RedisCluster::Write() {
    RedisConnection connection(settings_.redis, std::chrono::milliseconds(2000));
    for (;;) {
        std::vector<std::vector<std::string>> batch;
        std::vector<std::function<void(bool)>> written;
        {
            std::unique_lock lock(writeMutex_);
            writeReady_.wait(lock, [&] { return !writes_.empty() || stopping_; });
            // Stopping alone does not end the thread: it goes on until everything queued has been
            // sent or given up.
            if (writes_.empty()) return;
            // At most 512 writes go in one round trip. Callbacks are gathered apart from their
            // commands, since all of them get the same result once the batch is done.
            while (!writes_.empty() && batch.size() < 512) {
                batch.push_back(std::move(writes_.front().args));
                if (writes_.front().written) written.push_back(std::move(writes_.front().written));
                writes_.pop_front();
            }
        }
        // The bundled list replaces the original, because the replies below are matched to
        // commands by index.
        batch = Bundled(std::move(batch));
        bool delivered = false;
        try {
            const auto replies = connection.Pipeline(batch);
            std::set<char> deaf;
            for (size_t i = 0; i < replies.size(); ++i) {
                const auto& reply = replies[i];
                if (reply.type == RedisReply::Type::Error)
                    std::cerr << "cluster: warning: Redis refused a write: " << reply.text << std::endl;
                // A message for a node that nobody received: that node is not listening (it died).
                const auto& command = batch[i];
                // PUBLISH answers with the number of receivers. The node's id is the last
                // character of its channel name, and the set has each deaf node handled once
                // however many messages it missed.
                if (reply.type == RedisReply::Type::Integer && reply.integer == 0 &&
                    command[0] == "PUBLISH" && command[1] != AllChannel)
                    deaf.insert(command[1].back());
            }
            for (const char node : deaf) NotListening(node);
            delivered = true;
        } catch (const RedisError& e) {
            std::cerr << "cluster: warning: " << batch.size() << " writes lost: " << e.what() << std::endl;
        }
        // The callbacks get true when Redis answered the batch and false when the connection
        // failed. A single command that Redis refused is only logged above.
        for (auto& done : written) done(delivered);
    }
}

// Renews this node's heartbeat, learns which other nodes still have one, and reports those that
// vanished. It also ends overdue calls, first thing in each round so that this happens even while
// Redis is unreachable.
void RedisCluster::Beat() {
    RedisConnection connection(settings_.redis, std::chrono::milliseconds(2000));
    const std::string me(1, settings_.node);
    uint64_t beats = 0;
    // Often enough that another node's lapse is seen soon after its heartbeat expires, whatever our own
    // keep-alive is.
    const auto period =
        std::clamp(settings_.keepAlive / 4, std::chrono::milliseconds(20), std::chrono::milliseconds(250));
    while (!stopping_) {
        ExpireCalls();
        try {
            // The heartbeat's value counts up, so a node that beats can be told from one whose key has
            // not expired yet.
            const auto replies = connection.Pipeline({{"SET", Key("node", me), std::to_string(++beats), "PX",
                                                       std::to_string(settings_.keepAlive.count())},
                                                      {"SMEMBERS", Prefix + "nodes"}});
            std::vector<std::vector<std::string>> checks;
            // Runs parallel to `checks`, so reply i below belongs to node asked[i].
            std::vector<char> asked;
            for (const auto& n : replies[1].elements)
                if (n.text.size() == 1) {
                    checks.push_back({"GET", Key("node", n.text)});
                    asked.push_back(n.text[0]);
                }
            const auto alive = connection.Pipeline(checks);
            std::map<char, std::string> now;
            // A nil reply means the key has expired; such a node stays out of `now`.
            for (size_t i = 0; i < asked.size(); ++i)
                if (alive[i].type == RedisReply::Type::String) now[asked[i]] = alive[i].text;
            now[settings_.node] = std::to_string(beats);
            std::vector<char> lost;
            {
                std::lock_guard lock(stateMutex_);
                // Lost are the nodes known from before that have no heartbeat now: with a, b and c
                // live and only a and c answering, b is lost. This has to be worked out before
                // live_ is refilled.
                for (const char c : live_)
                    if (!now.count(c)) lost.push_back(c);
                live_.clear();
                for (const auto& [c, beat] : now) {
                    live_.insert(c);
                    // A node that kept us waiting is trusted again once it has beaten since.
                    const auto suspect = suspects_.find(c);
                    if (suspect != suspects_.end() && suspect->second != beat) suspects_.erase(suspect);
                }
                // A node that is gone is not waited for until it beats again.
                for (const char c : lost) suspects_[c].clear();
                beats_ = std::move(now);
            }
            redisReachable_ = true;
            // Called after the lock is released, since Lost takes stateMutex_ itself and waits for
            // Redis.
            for (const char c : lost) Lost(c);
        } catch (const RedisError& e) {
            redisReachable_ = false;
            std::cerr << "cluster: warning: heartbeat failed: " << e.what() << std::endl;
        }
        std::unique_lock lock(stopMutex_);
        stopSignal_.wait_for(lock, period, [&] { return stopping_.load(); });
    }
}

// Each surviving node that notices the loss runs this, so the clean-up may be repeated by several
// of them. The listeners are called after it, even when it failed, and on a copy of the list, so
// they may call methods that take stateMutex_.
void RedisCluster::Lost(char node) {
    std::cerr << "cluster: node " << node << " is gone" << std::endl;
    try {
        CleanUp(node);
    } catch (const RedisError& e) {
        std::cerr << "cluster: warning: clean-up of node " << node << " failed: " << e.what() << std::endl;
    }
    std::vector<std::function<void(char)>> listeners;
    {
        std::lock_guard lock(stateMutex_);
        listeners = lostListeners_;
    }
    for (const auto& listener : listeners) listener(node);
}

// Keeps a subscription to this node's own channel and the one for all, on a connection of its own.
// After an error it waits 200 ms and subscribes anew; Redis does not store published messages, so
// those sent in between are not received.
void RedisCluster::Listen() {
    while (!stopping_) {
        try {
            RedisConnection connection(settings_.redis, std::chrono::milliseconds(2000));
            connection.Send({"SUBSCRIBE", NodeChannel(settings_.node), AllChannel});
            while (!stopping_) {
                // The short wait lets the loop see stopping_ about ten times a second even when
                // nothing arrives.
                const auto reply = connection.Next(std::chrono::milliseconds(100));
                if (!reply || reply->type != RedisReply::Type::Array || reply->elements.size() != 3) continue;
                // Confirmations of SUBSCRIBE also arrive as arrays of three and are skipped here.
                if (reply->elements[0].text != "message") continue;
                OnMessage(reply->elements[1].text, reply->elements[2].text);
            }
        } catch (const RedisError& e) {
            std::cerr << "cluster: warning: subscription lost, subscribing again: " << e.what() << std::endl;
            std::unique_lock lock(stopMutex_);
            stopSignal_.wait_for(lock, std::chrono::milliseconds(200), [&] { return stopping_.load(); });
        }
    }
}

// Acts on one message by its first character. It runs on the listening thread, so whatever takes
// long here holds up all later messages, answers to this node's own calls included.
void RedisCluster::OnMessage(const std::string& channel, const std::string& message) {
    if (message.empty()) return;
    const char kind = message[0];
    if (kind == 'b' && channel != AllChannel) {
        // A bundle inside a bundle is ignored, so the recursion goes one level deep at most.
        for (const auto& one : Decode(std::string_view(message).substr(1)))
            if (!one.empty() && one[0] != 'b') OnMessage(channel, one);
        return;
    }
    if (channel == AllChannel) {
        if (kind == 'x' && message.size() == 1 + ConnectionIdLength) {
            const std::string id = message.substr(1);
            // The channel for all also reaches the node that published, which already knows about
            // its own connections.
            if (IsMine(id)) return;
            std::vector<std::function<void(const std::string&)>> listeners;
            {
                std::lock_guard lock(stateMutex_);
                listeners = closedListeners_;
            }
            for (const auto& listener : listeners) listener(id);
        } else if (kind == 'l' && message.size() == 2 && message[1] != settings_.node) {
            bool wasLive = false;
            {
                std::lock_guard lock(stateMutex_);
                // When the heartbeat round has already taken the node out of live_, nothing is
                // erased and the loss is not reported again from here.
                wasLive = live_.erase(message[1]) != 0;
                if (wasLive) suspects_[message[1]].clear();
            }
            if (wasLive) Lost(message[1]);
        }
        return;
    }
    if (kind == 'p' && message.size() > 1 + ConnectionIdLength) {
        std::function<void(const std::string&, std::shared_ptr<const std::string>)> deliver;
        {
            std::lock_guard lock(stateMutex_);
            deliver = deliver_;
        }
        if (deliver)
            deliver(message.substr(1, ConnectionIdLength),
                    std::make_shared<const std::string>(message.substr(1 + ConnectionIdLength)));
    } else if (kind == 'c' && message.size() > 2) {
        // After the kind and the sender's id come seven fields: number, method, target, body,
        // remote address, a token flag and the token. The flag tells a call without a token from
        // one whose token is empty.
        auto f = Decode(std::string_view(message).substr(2));
        if (f.size() != 7 || !ValidNode(message[1])) return;
        Incoming call{message[1], std::move(f[0]),
                      ForwardedCall{std::move(f[1]), std::move(f[2]), std::move(f[3]), std::move(f[4]),
                                    f[5] == "1" ? std::optional<std::string>(std::move(f[6])) : std::nullopt},
                      std::chrono::steady_clock::now() + settings_.callTimeout};
        // Answered here when that needs no waiting; otherwise on a worker.
        if (Answer(call, false)) return;
        // The queue is bounded, so a burst of slow calls cannot grow it without limit.
        bool queued = false;
        {
            std::lock_guard lock(workMutex_);
            if (work_.size() < MaxQueuedCalls) {
                work_.push_back(std::move(call));
                queued = true;
            }
        }
        if (queued)
            workReady_.notify_one();
        else  // refused at once rather than answered after its caller gave up
            Publish(call.from, Tagged('r', Encode({call.number, "503", "", ""})));
    } else if (kind == 'r') {
        const auto fields = Decode(std::string_view(message).substr(1));
        if (fields.size() != 4) return;
        ForwardDone done;
        {
            std::lock_guard lock(stateMutex_);
            const auto it = calls_.find(static_cast<uint64_t>(ToInteger(fields[0])));
            if (it == calls_.end()) return;  // it timed out
            // Each way a call can end takes its entry out of calls_ under the lock first, so
            // `done` runs once even if an answer and the deadline coincide.
            done = std::move(it->second.done);
            calls_.erase(it);
        }
        HttpResponse response;
        response.status = static_cast<int>(ToInteger(fields[1]));
        response.body = fields[2];
        response.contentType = fields[3];
        done(std::move(response));
    }
}

void RedisCluster::Work() {
    for (;;) {
        Incoming item;
        {
            std::unique_lock lock(workMutex_);
            workReady_.wait(lock, [&] { return !work_.empty() || stopping_; });
            // Calls still queued when the node stops are dropped unanswered.
            if (stopping_) return;
            item = std::move(work_.front());
            work_.pop_front();
        }
        // Its caller has given up on it (and answered its own client): an answer now would only be
        // dropped there, and the call's effects would come after the caller was told it failed.
        if (std::chrono::steady_clock::now() >= item.deadline) continue;
        Answer(item, true);
    }
}

// Runs a forwarded call and publishes the response to the calling node. With mayWait false only
// the quick handler is tried, and a false result means nothing was sent and the call has to be
// queued. With mayWait true an answer is always published: 503 without a handler, 500 when the
// handler throws.
bool RedisCluster::Answer(const Incoming& incoming, bool mayWait) {
    const ForwardedCall& call = incoming.call;
    std::function<HttpResponse(const ForwardedCall&)> handler;
    std::function<std::optional<HttpResponse>(const ForwardedCall&)> quick;
    {
        std::lock_guard lock(stateMutex_);
        handler = callHandler_;
        quick = quickCallHandler_;
    }
    HttpResponse response{503, {}, {}, {}, {}};
    try {
        if (!mayWait) {
            if (!quick) return false;
            auto now = quick(call);
            if (!now) return false;
            response = std::move(*now);
        } else if (handler) {
            response = handler(call);
        }
    } catch (const std::exception& e) {
        std::cerr << "cluster: warning: a forwarded call failed: " << e.what() << std::endl;
        response.status = 500;
    }
    // Only status, body and content type travel back; nothing else in the response reaches the
    // caller.
    Publish(incoming.from, Tagged('r', Encode({incoming.number, std::to_string(response.status),
                                               response.body, response.contentType})));
    return true;
}

void RedisCluster::SetCallHandler(std::function<HttpResponse(const ForwardedCall&)> handler,
                                  std::function<std::optional<HttpResponse>(const ForwardedCall&)> quick) {
    std::lock_guard lock(stateMutex_);
    callHandler_ = std::move(handler);
    quickCallHandler_ = std::move(quick);
}

void RedisCluster::SetDeliver(
    std::function<void(const std::string& id, std::shared_ptr<const std::string>)> deliver) {
    std::lock_guard lock(stateMutex_);
    deliver_ = std::move(deliver);
}

// Looks in the set of the last heartbeat round first and asks Redis only for a node not in it. If
// Redis cannot be reached, the node counts as not live.
bool RedisCluster::KnownLive(char node) {
    {
        std::lock_guard lock(stateMutex_);
        if (live_.count(node)) return true;
    }
    // A node that joined since the last heartbeat round.
    if (!ValidNode(node)) return false;
    try {
        if (Sync({"EXISTS", Key("node", std::string(1, node))}).integer != 1) return false;
    } catch (const RedisError&) {
        return false;
    }
    std::lock_guard lock(stateMutex_);
    live_.insert(node);
    return true;
}

// Blocks until ForwardAsync reports. It must not be called on the listening thread, which is the
// one that reads the answer: the call could then end only by its deadline.
std::optional<HttpResponse> RedisCluster::Forward(char node, const ForwardedCall& call) {
    // Shared because std::function needs a callable that can be copied, which a promise cannot be.
    auto answer = std::make_shared<std::promise<std::optional<HttpResponse>>>();
    auto future = answer->get_future();
    ForwardAsync(node, call,
                 [answer](std::optional<HttpResponse> response) { answer->set_value(std::move(response)); });
    return future.get();
}

// `done` is called in every case, with nothing when no answer came. That may happen at once on the
// calling thread, or later on the listening, heartbeat, writer or stopping thread.
void RedisCluster::ForwardAsync(char node, const ForwardedCall& call, ForwardDone done) {
    uint64_t number = 0;
    {
        std::lock_guard lock(stateMutex_);
        // Nobody waits for a node that is gone, or that let a call time out (it died and its heartbeat
        // has not expired yet), until it beats once more: the callers' connections do not all stall
        // behind it. A node not seen yet (it may have joined since the last round) is asked all the same.
        if (!stopping_ && ValidNode(node) && !suspects_.count(node)) {
            number = nextCall_++;
            calls_.emplace(number, PendingCall{node, std::chrono::steady_clock::now() + settings_.callTimeout,
                                               std::move(done)});
        }
    }
    // Number 0 marks a call that was not registered; `done` has not been moved away in that case.
    if (number == 0) return done(std::nullopt);
    Publish(node,
            Tagged('c', std::string(1, settings_.node),
                   Encode({std::to_string(number), call.method, call.target, call.body, call.remoteAddress,
                           call.bearerToken ? "1" : "0", call.bearerToken.value_or("")})));
}

// The caller must hold stateMutex_. The last beat seen is kept as the mark: a node suspected at
// "41" stays so while its key reads "41" and is cleared at "42". emplace leaves the mark of a node
// already under suspicion unchanged.
void RedisCluster::SuspectLocked(char node) {
    const auto beat = beats_.find(node);
    suspects_.emplace(node, beat == beats_.end() ? std::string() : beat->second);
}

// Redis reported no receiver, so no answer can be expected: all calls to that node end now instead
// of each waiting for its deadline.
void RedisCluster::NotListening(char node) {
    std::vector<ForwardDone> failed;
    {
        std::lock_guard lock(stateMutex_);
        SuspectLocked(node);
        for (auto it = calls_.begin(); it != calls_.end();) {
            if (it->second.node != node) {
                ++it;
                continue;
            }
            failed.push_back(std::move(it->second.done));
            it = calls_.erase(it);
        }
    }
    for (auto& done : failed) done(std::nullopt);
}

// Runs once per heartbeat round, so a call may outlive its deadline by about one round. One
// overdue call is enough to put its node under suspicion.
void RedisCluster::ExpireCalls() {
    std::vector<ForwardDone> expired;
    {
        std::lock_guard lock(stateMutex_);
        const auto now = std::chrono::steady_clock::now();
        // Numbers count up with their deadlines: the oldest calls come first.
        while (!calls_.empty() && calls_.begin()->second.deadline <= now) {
            PendingCall& call = calls_.begin()->second;
            SuspectLocked(call.node);
            expired.push_back(std::move(call.done));
            calls_.erase(calls_.begin());
        }
    }
    for (auto& done : expired) done(std::nullopt);
}

void RedisCluster::ConnectionOpened(const std::string& id, const std::string& peerAddress,
                                    std::function<void(bool)> registered) {
    // Both go in one batch or the second in the next: the second's answer says both were taken.
    const auto refused = [&registered] {
        if (registered) registered(false);
    };
    if (!Async({"HSET", Key("conn", id), "peer", peerAddress})) return refused();
    // Async takes its callback by value and loses it on refusal, so the original has to stay
    // usable for refused().
    auto written = registered;
    if (!Async({"SADD", Key("nodeconns", std::string(1, settings_.node)), id}, std::move(written))) refused();
}

// The script is queued before the announcement and the order is kept, so other nodes hear of the
// closing after Redis has run it. If the script is refused, the announcement is not sent either.
void RedisCluster::ConnectionClosed(const std::string& id, int64_t account) {
    if (!Async(Eval(CloseScript, {id, std::to_string(account)})) ||
        !Async({"PUBLISH", AllChannel, Tagged('x', id)}))
        std::cerr << "cluster: warning: connection " << id << " left in Redis (too many writes wait)"
                  << std::endl;
}

// Waits for Redis, so once this returns without a warning any node that asks sees the new link. A
// Redis failure is logged and not passed on, as in MemoryWritten.
void RedisCluster::AccountLinked(const std::string& id, int64_t previousAccount, int64_t account,
                                 int64_t tokenHolder) {
    try {
        Sync(Eval(LinkScript, {id, std::to_string(previousAccount), std::to_string(account),
                               std::to_string(tokenHolder)}));
    } catch (const RedisError& e) {
        std::cerr << "cluster: warning: account link of " << id << " not shared: " << e.what() << std::endl;
    }
}

void RedisCluster::MemoryWritten(const std::string& id, const std::string& key,
                                 const std::string& valueJson) {
    try {
        Sync({"HSET", Key("mem", id), key, valueJson});
    } catch (const RedisError& e) {
        std::cerr << "cluster: warning: memory of " << id << " not shared: " << e.what() << std::endl;
    }
}

// A nil first element means there is no such connection; a nil number counts as 0. Unlike the
// writes above, this lets a RedisError reach the caller, who can then tell "unknown" from "Redis
// unreachable".
std::optional<ClusterLink::Remote> RedisCluster::Connection(const std::string& id) {
    const auto reply = Sync(Eval(ConnectionScript, {id}));
    if (reply.type != RedisReply::Type::Array || reply.elements.size() != 3 || reply.elements[0].IsNil())
        return std::nullopt;
    auto number = [&](size_t i) { return reply.elements[i].IsNil() ? 0 : ToInteger(reply.elements[i].text); };
    return Remote{reply.elements[0].text, number(1), number(2)};
}

std::optional<std::string> RedisCluster::MemoryJson(const std::string& id, const std::string& key) {
    const auto reply = Sync(Eval(MemoryScript, {id, key}));
    if (reply.type != RedisReply::Type::String) return std::nullopt;
    return reply.text;
}

std::string RedisCluster::ConnectionOfAccount(int64_t account) {
    const auto reply = Sync(Eval(AccountScript, {std::to_string(account)}));
    return reply.type == RedisReply::Type::String ? reply.text : std::string();
}

namespace {

std::vector<std::string> Texts(const RedisReply& reply) {
    std::vector<std::string> out;
    for (const auto& e : reply.elements) out.push_back(e.text);
    return out;
}

}  // namespace

std::vector<std::string> RedisCluster::ChannelJoined(const std::string& channel, const std::string& id) {
    return Texts(Sync(Eval(JoinChannelScript, {channel, id})));
}

std::vector<std::string> RedisCluster::ChannelLeft(const std::string& channel, const std::string& id) {
    return Texts(Sync(Eval(LeaveChannelScript, {channel, id})));
}

// Uses the same script as ChannelLeft, with an empty id, so a change to that script changes this
// query too.
std::vector<std::string> RedisCluster::ChannelMembers(const std::string& channel) {
    return Texts(Sync(Eval(LeaveChannelScript, {channel, ""})));
}

std::vector<std::pair<std::string, std::string>> RedisCluster::MemoryAll(const std::string& id) {
    const auto fields = Texts(Sync(Eval(MemoryAllScript, {id})));
    std::vector<std::pair<std::string, std::string>> out;
    // The texts alternate between key and value: four of them make two pairs. A last key without a
    // value is left out.
    for (size_t i = 0; i + 1 < fields.size(); i += 2) out.emplace_back(fields[i], fields[i + 1]);
    return out;
}

// The id alone tells which node holds the connection. True means the message is queued for that
// node, not that the client has it.
bool RedisCluster::Push(const std::string& id, std::shared_ptr<const std::string> wire) {
    const char node = NodeOf(id);
    if (!KnownLive(node)) return false;
    return Publish(node, PushMessage(id, *wire));  // false: too many writes wait for Redis
}

// One script decides the outcome, and Redis runs nothing else in between, so players joining on
// two nodes at the same moment are handled one after the other. A reply that matches none of the
// words below leaves `join` as constructed.
QueueJoin RedisCluster::JoinQueue(int type, const std::string& id, int64_t account) {
    const auto reply = Sync(Eval(JoinScript, {std::to_string(type), id, std::to_string(account)}));
    QueueJoin join;
    const std::string kind = reply.elements.empty() ? std::string() : reply.elements[0].text;
    if (kind == "queued")
        join.kind = QueueJoin::Kind::AlreadyQueued;
    else if (kind == "other")
        join.kind = QueueJoin::Kind::InAnotherQueue;
    else if (kind == "inmatch")
        join.kind = QueueJoin::Kind::InMatch;
    else if (kind == "paired" && reply.elements.size() == 3) {
        join.kind = QueueJoin::Kind::Paired;
        join.opponent = reply.elements[1].text;
        join.opponentAccount = ToInteger(reply.elements[2].text);
    }
    return join;
}

bool RedisCluster::LeaveQueue(const std::string& id) { return Sync(Eval(LeaveScript, {id})).integer == 1; }

std::string RedisCluster::PlayingMatch(const std::string& id) {
    const auto reply = Sync({"GET", Key("play", id)});
    return reply.type == RedisReply::Type::String ? reply.text : std::string();
}

// Written before the players hear of the match (or of its end), so that what they ask next sees it.
void RedisCluster::MarkPlaying(const std::string& matchId, const std::vector<HostedPlayer>& players) {
    // Account 0 gets no entry of its own. Only players connected to other nodes go into the
    // "hosted" set of this node, which HostedBy reads.
    std::vector<std::vector<std::string>> commands;
    for (const auto& p : players) {
        commands.push_back({"SET", Key("play", p.player), matchId});
        if (p.playerAccount != 0)
            commands.push_back({"SET", Key("acctmatch", std::to_string(p.playerAccount)), matchId});
        if (!IsMine(p.player))
            commands.push_back({"SADD", Key("hosted", std::string(1, settings_.node)), HostedEntry(p)});
    }
    SyncPipeline(commands);
}

// Undoes MarkPlaying and needs the same player records, since the "hosted" entries are removed by
// their full text. The account's entry is not simply deleted: a script handles it, given the match
// id and a keep time.
void RedisCluster::ClearPlaying(const std::string& matchId, const std::vector<HostedPlayer>& players) {
    std::vector<std::vector<std::string>> commands;
    for (const auto& p : players) {
        commands.push_back({"DEL", Key("play", p.player)});
        if (p.playerAccount != 0)
            commands.push_back(Eval(KeepAccountMatchScript, {std::to_string(p.playerAccount), matchId,
                                                             std::to_string(AccountMatchKeptMs)}));
        if (!IsMine(p.player))
            commands.push_back({"SREM", Key("hosted", std::string(1, settings_.node)), HostedEntry(p)});
    }
    SyncPipeline(commands);
}

// Swaps the players of a running match. With A and B before, and A and C after, the entry of B is
// deleted and those of A and C are set, so A is never without one. Account entries are left alone.
void RedisCluster::MovePlaying(const std::string& matchId, const std::vector<HostedPlayer>& before,
                               const std::vector<HostedPlayer>& after) {
    const auto staysIn = [&after](const std::string& player) {
        for (const auto& p : after)
            if (p.player == player) return true;
        return false;
    };
    const std::string hosted = Key("hosted", std::string(1, settings_.node));
    std::vector<std::vector<std::string>> commands;
    for (const auto& p : before) {
        if (!staysIn(p.player)) commands.push_back({"DEL", Key("play", p.player)});
        // Removed even for a player who stays, because the entry also names the opponent. All
        // removals come before the additions, or an entry that is the same in both lists would be
        // lost.
        if (!IsMine(p.player)) commands.push_back({"SREM", hosted, HostedEntry(p)});
    }
    for (const auto& p : after) {
        commands.push_back({"SET", Key("play", p.player), matchId});
        if (!IsMine(p.player)) commands.push_back({"SADD", hosted, HostedEntry(p)});
    }
    SyncPipeline(commands);
}

std::string RedisCluster::MatchOfAccount(int64_t account) {
    const auto reply = Sync({"GET", Key("acctmatch", std::to_string(account))});
    return reply.type == RedisReply::Type::String ? reply.text : std::string();
}

// Sends all commands in one go on one pooled connection. Failures are logged and not thrown, so
// callers cannot tell whether the change was shared.
void RedisCluster::SyncPipeline(const std::vector<std::vector<std::string>>& commands) {
    try {
        auto [sync, lock] = TakeSync();
        for (const auto& reply : sync->connection.Pipeline(commands))
            if (reply.type == RedisReply::Type::Error)
                std::cerr << "cluster: warning: Redis refused a write: " << reply.text << std::endl;
    } catch (const RedisError& e) {
        std::cerr << "cluster: warning: not shared: " << e.what() << std::endl;
    }
}

std::vector<HostedPlayer> RedisCluster::HostedBy(char host) {
    std::vector<HostedPlayer> players;
    for (const auto& entry : Sync({"SMEMBERS", Key("hosted", std::string(1, host))}).elements) {
        const auto f = Decode(entry.text);
        // Entries that do not decode to five fields are skipped. The set has no order, so neither
        // has the result.
        if (f.size() == 5) players.push_back({f[0], f[1], f[2], ToInteger(f[3]), ToInteger(f[4])});
    }
    return players;
}

// The listener runs on the listening thread and hears only of connections of other nodes.
void RedisCluster::AddRemoteClosedListener(std::function<void(const std::string& id)> listener) {
    std::lock_guard lock(stateMutex_);
    closedListeners_.push_back(std::move(listener));
}

// The listener may be called from the heartbeat thread or the listening thread, so it has to cope
// with both.
void RedisCluster::AddNodeLostListener(std::function<void(char node)> listener) {
    std::lock_guard lock(stateMutex_);
    lostListeners_.push_back(std::move(listener));
}

// Returns a copy, because each heartbeat round rebuilds the set. This node is in it too.
std::set<char> RedisCluster::LiveNodes() const {
    std::lock_guard lock(stateMutex_);
    return live_;
}

}  // namespace BrenvoServer::Cluster
