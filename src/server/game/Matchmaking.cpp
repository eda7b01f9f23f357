// The "matchMaking" module: one queue per match type, paired by rating (RatingQueue), and custom matches
// (challenges and rematches) made through a request the opponent accepts. On a node of a cluster the
// queues are Redis's, paired first come first served.

#include <chrono>
#include <iostream>

#include "server/game/GameHall.h"
#include "server/realtime/ClusterLink.h"
#include "server/realtime/MicroService.h"
#include "server/realtime/RealtimeServices.h"
#include "server/realtime/StreamClient.h"
#include "server/storage/RatingStore.h"

namespace BrenvoServer::Game {

namespace {

constexpr size_t MaxRequestsPerRequester = 8;

MicroServiceCallResult Refused(const char* reason) { return {false, reason}; }

nlohmann::json RequestContent(const std::string& matchId, MatchType type) {
    return {{"matchId", matchId}, {"type", static_cast<int>(type)}};
}

}  // namespace

double GameHall::QueueRating(int64_t account, MatchType type) {
    const int typeNumber = static_cast<int>(type);
    if (account == 0) return Storage::Glicko2Rating{}.rating;
    if (const auto cached = ratingCache_.Find(account, typeNumber)) return *cached;
    double rating = Storage::Glicko2Rating{}.rating;
    if (db_) {
        try {
            rating = Storage::RatingStore(*db_).RatingOf(account, typeNumber).rating;
        } catch (const std::exception& e) {
            std::cerr << "rtc: warning: a rating was not read, the player queues as a new one: " << e.what()
                      << std::endl;
        }
    }
    ratingCache_.Set(account, typeNumber, rating);
    return rating;
}

bool GameHall::LeaveQueueLocked(const std::string& id) {
    const auto it = queuedIn_.find(id);
    if (it == queuedIn_.end()) return false;
    queues_[static_cast<int>(it->second)].Remove(id);
    queueTimers_.erase(id);  // its timer is cancelled with it
    queuedIn_.erase(it);
    return true;
}

void GameHall::ExpireQueueEntry(MatchType type, uint64_t serial) {
    const WriteBatch batch;
    std::lock_guard lock(queueMutex_);
    if (stopped_) return;
    const auto id = queues_[static_cast<int>(type)].RemoveSerial(serial);
    if (!id) return;
    queuedIn_.erase(*id);
    queueTimers_.erase(*id);
    hub_.Push(*id, Packet(Packet::ServerId, NobodyFound, nullptr));
}

void GameHall::PairLocked(MatchType type, const RatingQueue::Entry& first, const RatingQueue::Entry& second) {
    for (const RatingQueue::Entry* entry : {&first, &second}) {
        queuedIn_.erase(entry->id);
        queueTimers_.erase(entry->id);  // its timer is cancelled with it
    }
    CreateMatchLocked(type, NewMatchIdLocked(), first.id, first.account, second.id, second.account, true);
}

void GameHall::ArmSweepLocked(MatchType type, std::optional<RatingQueue::Clock::time_point> at) {
    if (!at) return;
    const int index = static_cast<int>(type);
    auto& timer = sweepTimers_[index];
    if (timer && sweepAt_[index] <= *at) return;  // it comes sooner anyway, and looks again then
    sweepAt_[index] = *at;
    timer = std::make_unique<boost::asio::steady_timer>(hub_.Io());  // the one before is cancelled
    timer->expires_at(*at);
    timer->async_wait([weak = weak_from_this(), type](boost::system::error_code ec) {
        if (ec) return;
        if (const auto self = weak.lock()) self->Sweep(type);
    });
}

void GameHall::Sweep(MatchType type) {
    const WriteBatch batch;
    std::lock_guard lock(queueMutex_);
    if (stopped_) return;
    const int index = static_cast<int>(type);
    RatingQueue& queue = queues_[index];
    const auto now = RatingQueue::Clock::now();
    while (const auto pair = queue.TakeWaitingPair(now)) PairLocked(type, pair->first, pair->second);
    sweepTimers_[index].reset();
    ArmSweepLocked(type, queue.NextMeeting());
}

void GameHall::ArmSharedWaitLocked(const std::string& id, int ms) {
    SharedWait& wait = sharedWaits_[id];
    wait.serial = nextSerial_++;
    wait.timer = std::make_unique<boost::asio::steady_timer>(hub_.Io());
    wait.timer->expires_after(std::chrono::milliseconds(ms));
    wait.timer->async_wait([weak = weak_from_this(), id, serial = wait.serial](boost::system::error_code ec) {
        if (ec) return;
        if (const auto self = weak.lock()) self->ExpireSharedWait(id, serial);
    });
}

void GameHall::ExpireSharedWait(const std::string& id, uint64_t serial) {
    ClusterLink* cluster = hub_.Cluster();
    std::lock_guard lock(queueMutex_);
    if (stopped_) return;
    const auto it = sharedWaits_.find(id);
    if (it == sharedWaits_.end() || it->second.serial != serial) return;
    // Redis is asked on the cluster's strand, not on this timer's I/O thread under the lock. Still there
    // (no node took it meanwhile): nobody came.
    const bool handed = cluster->Later([weak = weak_from_this(), cluster, id] {
        if (!cluster->LeaveQueue(id)) return;
        if (const auto self = weak.lock())
            self->hub_.Push(id, Packet(Packet::ServerId, NobodyFound, nullptr));
    });
    if (handed)
        sharedWaits_.erase(it);
    else
        ArmSharedWaitLocked(id, RetryAfterMs);  // the cluster is behind: asked again soon
}

MicroServiceCallResult GameHall::AddToSharedQueue(ClusterLink& cluster, MatchType type, const std::string& id,
                                                  int64_t account) {
    std::string matchId;  // for the match, when a partner is found
    {
        std::lock_guard lock(queueMutex_);
        if (stopped_) return Refused("Stopping");
        if (LockMatchOf(id)) return Refused("InMatch");
        matchId = NewMatchIdLocked();
    }
    // Redis is asked without the lock, which this node's words need meanwhile.
    const QueueJoin join = cluster.JoinQueue(static_cast<int>(type), id, account);
    if (join.kind == QueueJoin::Kind::Paired)
        cluster.MarkPlaying(matchId, Marks(matchId, join.opponent, join.opponentAccount, id, account));
    std::unique_lock lock(queueMutex_);
    if (stopped_) return Refused("Stopping");
    // It closed meanwhile: its close found nothing to take out of the queue, so that is done here (once
    // the lock is released). Paired, the match starts all the same and the opponent wins when the wait for
    // both players runs out.
    if (join.kind == QueueJoin::Kind::Waiting && !hub_.IsLive(id)) {
        lock.unlock();
        cluster.LeaveQueue(id);
        return Refused("Closed");
    }
    switch (join.kind) {
        case QueueJoin::Kind::AlreadyQueued:
            return {true, nullptr};
        case QueueJoin::Kind::InAnotherQueue:
            return Refused("InAnotherQueue");
        case QueueJoin::Kind::InMatch:
            return Refused("InMatch");
        case QueueJoin::Kind::Paired: {
            sharedWaits_.erase(join.opponent);  // when it waited on this node
            CreateMatchLocked(type, matchId, join.opponent, join.opponentAccount, id, account, true);
            return {true, nullptr};
        }
        case QueueJoin::Kind::Waiting:
            break;
    }
    ArmSharedWaitLocked(id, settings_.queueWaitMs);
    return {true, nullptr};
}

MicroServiceCallResult GameHall::AddToQueue(const MicroServiceCall& call) {
    const auto type = TypeParam(call.params);
    if (!type) return Refused("UnknownMatchType");
    const int64_t account = LinkedAccount(call.caller);
    GiveUpSeatOf(call, account);  // [seat hook] queueing afresh gives up a seat held for this account
    if (ClusterLink* cluster = hub_.Cluster()) return AddToSharedQueue(*cluster, *type, call.caller, account);
    const double rating = QueueRating(account, *type);
    std::lock_guard lock(queueMutex_);
    if (stopped_) return Refused("Stopping");
    if (LockMatchOf(call.caller)) return Refused("InMatch");
    if (const auto queued = queuedIn_.find(call.caller); queued != queuedIn_.end())
        return queued->second == *type ? MicroServiceCallResult{true, nullptr} : Refused("InAnotherQueue");

    RatingQueue& queue = queues_[static_cast<int>(*type)];
    const auto now = RatingQueue::Clock::now();
    RatingQueue::Entry entry{call.caller, nextSerial_++, account, rating, now};
    if (const auto partner = queue.TakePartner(entry, now)) {
        PairLocked(*type, *partner, entry);
        return {true, nullptr};
    }

    auto timer = std::make_unique<boost::asio::steady_timer>(hub_.Io());
    timer->expires_after(std::chrono::milliseconds(settings_.queueWaitMs));
    timer->async_wait(
        [weak = weak_from_this(), type = *type, serial = entry.serial](boost::system::error_code ec) {
            if (ec) return;
            if (const auto self = weak.lock()) self->ExpireQueueEntry(type, serial);
        });
    queueTimers_[call.caller] = std::move(timer);
    queue.Add(std::move(entry));
    queuedIn_.emplace(call.caller, *type);
    // Nobody near enough now; the windows widen while they wait, and the sweep pairs them then.
    ArmSweepLocked(*type, queue.NextMeetingOf(call.caller));
    return {true, nullptr};
}

MicroServiceCallResult GameHall::RemoveFromQueue(const MicroServiceCall& call) {
    ClusterLink* cluster = hub_.Cluster();
    std::unique_lock lock(queueMutex_);
    if (!cluster) return {LeaveQueueLocked(call.caller), nullptr};
    sharedWaits_.erase(call.caller);  // its timer is cancelled with it
    lock.unlock();
    // Asked without the lock (a node answers this call on its pool): this node's words go on meanwhile.
    return {cluster->LeaveQueue(call.caller), nullptr};
}

void GameHall::PurgeRequestsLocked() {
    const auto now = std::chrono::steady_clock::now();
    while (!requestOrder_.empty()) {
        const auto it = requests_.find(requestOrder_.front());
        if (it != requests_.end() && it->second.expires > now) break;
        if (it != requests_.end()) requests_.erase(it);
        requestOrder_.pop_front();
    }
}

MicroServiceCallResult GameHall::RequestToJoinMatch(const MicroServiceCall& call) {
    std::string opponent = call.params.at("opponentId").get<std::string>();
    const auto type = TypeParam(call.params);
    if (!type) return Refused("UnknownMatchType");
    const int64_t account = LinkedAccount(call.caller);
    GiveUpSeatOf(call, account);  // [seat hook]
    {
        // [seat hook] An opponent that resumed its last duel is still reached by the id it had then.
        std::lock_guard lock(seatsMutex_);
        if (seats_) opponent = seats_->CurrentIdLocked(opponent);
    }
    // What a node of a cluster asks Redis, asked before the lock is taken.
    if (opponent == call.caller || !hub_.IsLive(opponent)) return Refused("OpponentNotConnected");
    if (account != 0 && LinkedAccount(opponent) == account) return Refused("SamePlayer");
    // Each request pushes a packet to the opponent, even one that replaces an earlier request.
    if (!challengeRate_.Take(call.caller)) return Refused("TooManyRequests");
    const bool callerPlaysElsewhere = PlaysElsewhere(call.caller);
    const bool opponentPlaysElsewhere = PlaysElsewhere(opponent);
    std::lock_guard lock(queueMutex_);
    if (stopped_) return Refused("Stopping");
    PurgeRequestsLocked();
    if (callerPlaysElsewhere || LockMatchOf(call.caller)) return Refused("InMatch");
    if (opponentPlaysElsewhere || LockMatchOf(opponent)) return Refused("OpponentInMatch");

    // A new request to the same opponent replaces the old one; a requester keeps only a few at a time.
    size_t mine = 0;
    for (auto it = requests_.begin(); it != requests_.end();) {
        if (it->second.requester == call.caller && it->second.opponent == opponent) {
            it = requests_.erase(it);
            continue;
        }
        if (it->second.requester == call.caller) ++mine;
        ++it;
    }
    if (mine >= MaxRequestsPerRequester) return Refused("TooManyRequests");

    Request request;
    request.matchId = NewMatchIdLocked();
    request.requester = call.caller;
    request.opponent = opponent;
    request.type = *type;
    request.expires =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.requestLifetimeMs);
    hub_.Push(opponent, Packet(call.caller, MatchRequest, RequestContent(request.matchId, *type)));
    requestOrder_.push_back(request.matchId);
    const std::string matchId = request.matchId;
    requests_.emplace(matchId, std::move(request));
    return {true, matchId};
}

MicroServiceCallResult GameHall::AcceptJoinMatch(const MicroServiceCall& call) {
    const std::string requester = call.params.at("requesterId").get<std::string>();
    const std::string matchId = call.params.at("matchId").get<std::string>();
    const auto type = TypeParam(call.params);
    std::lock_guard lock(queueMutex_);
    PurgeRequestsLocked();
    const auto it = requests_.find(matchId);
    if (it == requests_.end() || it->second.opponent != call.caller || it->second.requester != requester ||
        !type || it->second.type != *type)
        return Refused("NoSuchRequest");
    if (!hub_.Push(requester, Packet(call.caller, MatchRequestAccepted, RequestContent(matchId, *type))))
        return Refused("RequesterNotConnected");
    it->second.accepted = true;
    return {true, nullptr};
}

MicroServiceCallResult GameHall::RejectCustomMatchRequest(const MicroServiceCall& call) {
    const std::string requester = call.params.at("opponentId").get<std::string>();
    std::lock_guard lock(queueMutex_);
    PurgeRequestsLocked();
    bool found = false;
    for (auto it = requests_.begin(); it != requests_.end();) {
        if (it->second.requester == requester && it->second.opponent == call.caller && !it->second.accepted) {
            it = requests_.erase(it);
            found = true;
        } else {
            ++it;
        }
    }
    if (!found) return Refused("NoSuchRequest");
    hub_.Push(requester, Packet(call.caller, MatchRequestRejected, nullptr));
    return {true, nullptr};
}

MicroServiceCallResult GameHall::CreateOrJoinCustomMatch(const MicroServiceCall& call) {
    const std::string matchId = call.params.at("matchId").get<std::string>();
    const auto type = TypeParam(call.params);
    GiveUpSeatOf(call, LinkedAccount(call.caller));  // [seat hook]
    // First with the lock: the match or the accepted request this caller may join. On a node of a
    // cluster, Redis is then asked without the lock, and the lock taken again to create the match.
    Request request;
    auto look = [&]() -> std::optional<MicroServiceCallResult> {
        if (stopped_) return Refused("Stopping");
        if (const LockedMatch match = LockMatch(matchId)) {
            // The second player joins the match the first one created.
            const Match& m = *match;
            const bool isPlayer = m.players[0] == call.caller || m.players[1] == call.caller;
            return isPlayer && type && m.type == *type ? MicroServiceCallResult{true, nullptr}
                                                       : Refused("NotInvited");
        }
        PurgeRequestsLocked();
        const auto it = requests_.find(matchId);
        if (it == requests_.end() || !it->second.accepted || !type || it->second.type != *type ||
            (it->second.requester != call.caller && it->second.opponent != call.caller))
            return Refused("NotInvited");
        request = it->second;
        return std::nullopt;
    };
    std::optional<MicroServiceCallResult> known;
    {
        std::lock_guard lock(queueMutex_);
        known = look();
    }
    if (known) return *known;
    ClusterLink* cluster = hub_.Cluster();
    if (cluster) {
        if (PlaysElsewhere(request.requester) || PlaysElsewhere(request.opponent)) return Refused("InMatch");
        cluster->LeaveQueue(request.requester);
        cluster->LeaveQueue(request.opponent);
    }
    const int64_t requesterAccount = LinkedAccount(request.requester);
    const int64_t opponentAccount = LinkedAccount(request.opponent);
    const auto marks =
        Marks(request.matchId, request.requester, requesterAccount, request.opponent, opponentAccount);
    if (cluster) cluster->MarkPlaying(request.matchId, marks);
    std::unique_lock lock(queueMutex_);
    known = look();  // the other player may have created it meanwhile (and marked it the same)
    if (known) return *known;
    std::vector<std::pair<std::string, std::vector<HostedPlayer>>> remark;
    bool busy = false;
    for (const std::string& player : {request.requester, request.opponent})
        if (const LockedMatch other = LockMatchOf(player)) {
            busy = true;
            if (cluster) remark.emplace_back(other->id, MarksLocked(*other));
        }
    if (busy) {
        // One of them began another match here meanwhile: its marks come back, once the lock is released.
        lock.unlock();
        if (cluster) {
            cluster->ClearPlaying(request.matchId, marks);
            for (const auto& [id, again] : remark) cluster->MarkPlaying(id, again);
        }
        return Refused("InMatch");
    }
    requests_.erase(matchId);
    if (cluster) {
        sharedWaits_.erase(request.requester);  // their timers are cancelled with them
        sharedWaits_.erase(request.opponent);
    } else {
        LeaveQueueLocked(request.requester);
        LeaveQueueLocked(request.opponent);
    }
    CreateMatchLocked(request.type, request.matchId, request.requester, requesterAccount, request.opponent,
                      opponentAccount);
    return {true, nullptr};
}

}  // namespace BrenvoServer::Game
