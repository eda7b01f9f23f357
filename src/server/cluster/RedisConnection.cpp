/*
 * Wraps hiredis so that callers see owned reply values and exceptions instead of raw pointers and
 * status codes. Command and Pipeline dial if needed, queue their arguments and read one reply per
 * command, while Send and Next split writing from reading for replies that Redis pushes. They
 * share context_, where null means no link; a failure on the wire clears it before throwing, so
 * the next call dials afresh. Redis answers in order, so a reply left unread after Send would be
 * taken by a later Command as its own.
 */
#include "server/cluster/RedisConnection.h"

#include <hiredis/hiredis.h>
#include <poll.h>

#include <charconv>

#include "server/net/Metrics.h"

namespace BrenvoServer::Cluster {

RedisError::RedisError(const std::string& what) : std::runtime_error(what) { Metrics::RedisError(); }

namespace {

// Copies the whole tree, nested arrays included, so the caller can free the hiredis reply straight
// afterwards. Types without a case stay Nil.
RedisReply Convert(const redisReply* reply) {
    RedisReply out;
    switch (reply->type) {
        case REDIS_REPLY_STRING:
            out.type = RedisReply::Type::String;
            // The explicit length keeps zero bytes inside a value.
            out.text.assign(reply->str, reply->len);
            break;
        case REDIS_REPLY_STATUS:
            out.type = RedisReply::Type::Status;
            out.text.assign(reply->str, reply->len);
            break;
        case REDIS_REPLY_ERROR:
            out.type = RedisReply::Type::Error;
            out.text.assign(reply->str, reply->len);
            break;
        case REDIS_REPLY_INTEGER:
            out.type = RedisReply::Type::Integer;
            out.integer = reply->integer;
            break;
        case REDIS_REPLY_ARRAY:
            out.type = RedisReply::Type::Array;
            for (size_t i = 0; i < reply->elements; ++i) out.elements.push_back(Convert(reply->element[i]));
            break;
        default:
            break;
    }
    return out;
}

// Splits into whole seconds and microseconds: 1500 ms gives {1, 500000}.
timeval ToTimeval(std::chrono::milliseconds ms) {
    return {static_cast<time_t>(ms.count() / 1000), static_cast<suseconds_t>((ms.count() % 1000) * 1000)};
}

}  // namespace

RedisAddress RedisAddress::Parse(const std::string& text) {
    RedisAddress address;
    const size_t colon = text.rfind(':');
    const std::string host = colon == std::string::npos ? std::string() : text.substr(0, colon);
    const std::string port = colon == std::string::npos ? text : text.substr(colon + 1);
    unsigned value = 0;
    const auto [end, ec] = std::from_chars(port.data(), port.data() + port.size(), value);
    // The end check rejects trailing characters such as "6379x", and the range check keeps the
    // cast to uint16_t lossless.
    if (port.empty() || ec != std::errc() || end != port.data() + port.size() || value == 0 || value > 65535)
        throw std::invalid_argument("Redis address must be HOST:PORT, not \"" + text + "\"");
    if (!host.empty()) address.host = host;
    address.port = static_cast<uint16_t>(value);
    return address;
}

RedisConnection::RedisConnection(RedisAddress address, std::chrono::milliseconds timeout)
    : address_(std::move(address)), timeout_(timeout) {}

RedisConnection::~RedisConnection() { Drop(); }

void RedisConnection::Connect() {
    if (context_) return;
    context_ = redisConnectWithTimeout(address_.host.c_str(), address_.port, ToTimeval(timeout_));
    if (!context_ || context_->err) {
        // Copied before Drop, because errstr lives inside the context being freed. A failed dial
        // can still return a context that needs freeing.
        const std::string why = context_ ? context_->errstr : "out of memory";
        Drop();
        throw RedisError("cannot reach Redis at " + address_.host + ":" + std::to_string(address_.port) +
                         ": " + why);
    }
    // The dial timeout covers connecting only; this one bounds later blocking reads and writes.
    redisSetTimeout(context_, ToTimeval(timeout_));
}

void RedisConnection::Drop() {
    if (context_) redisFree(context_);
    context_ = nullptr;
}

void RedisConnection::Append(const std::vector<std::string>& args) {
    std::vector<const char*> argv;
    std::vector<size_t> lengths;
    for (const auto& arg : args) {
        argv.push_back(arg.data());
        lengths.push_back(arg.size());
    }
    // hiredis copies the arguments into its output buffer, so the pointers need to last only for
    // this call. Nothing is sent yet.
    if (redisAppendCommandArgv(context_, static_cast<int>(args.size()), argv.data(), lengths.data()) !=
        REDIS_OK) {
        Drop();
        throw RedisError("Redis command could not be queued");
    }
}

RedisReply RedisConnection::Read() {
    void* raw = nullptr;
    // Flushes the queued commands, then blocks for one reply. A timeout also drops the link, so a
    // late reply cannot be matched to the next command.
    if (redisGetReply(context_, &raw) != REDIS_OK || !raw) {
        const std::string why = context_->errstr;
        Drop();
        throw RedisError("Redis link broke: " + why);
    }
    auto* reply = static_cast<redisReply*>(raw);
    RedisReply out = Convert(reply);
    freeReplyObject(reply);
    return out;
}

RedisReply RedisConnection::Command(const std::vector<std::string>& args) {
    Connect();
    Append(args);
    RedisReply reply = Read();
    // The reply was read in full, so the link stays open for the next command.
    if (reply.type == RedisReply::Type::Error) throw RedisError("Redis: " + reply.text);
    return reply;
}

std::vector<RedisReply> RedisConnection::Pipeline(const std::vector<std::vector<std::string>>& commands) {
    Connect();
    // Queuing everything before the first read saves a round trip per command.
    for (const auto& command : commands) Append(command);
    std::vector<RedisReply> replies;
    replies.reserve(commands.size());
    for (size_t i = 0; i < commands.size(); ++i) replies.push_back(Read());
    return replies;
}

void RedisConnection::Send(const std::vector<std::string>& args) {
    Connect();
    Append(args);
    int done = 0;
    // One write may take only part of the buffer; done is set once it is empty.
    while (!done)
        if (redisBufferWrite(context_, &done) != REDIS_OK) {
            Drop();
            throw RedisError("Redis link broke while sending");
        }
}

std::optional<RedisReply> RedisConnection::Next(std::chrono::milliseconds wait) {
    // A newly dialled link has no subscriptions, so after a RedisError the caller must Send them
    // again.
    Connect();
    for (;;) {
        void* raw = nullptr;
        // Buffered replies come first: one socket read may bring several, and polling before
        // looking would leave them waiting.
        if (redisGetReplyFromReader(context_, &raw) != REDIS_OK) {
            Drop();
            throw RedisError("Redis sent something unreadable");
        }
        if (raw) {
            auto* reply = static_cast<redisReply*>(raw);
            RedisReply out = Convert(reply);
            freeReplyObject(reply);
            return out;
        }
        pollfd fd{context_->fd, POLLIN, 0};
        const int ready = poll(&fd, 1, static_cast<int>(wait.count()));
        // The link and any partial reply stay in place for the next call.
        if (ready == 0) return std::nullopt;
        if (ready < 0 || redisBufferRead(context_) != REDIS_OK) {
            Drop();
            throw RedisError("Redis link broke while reading");
        }
    }
}

}  // namespace BrenvoServer::Cluster
