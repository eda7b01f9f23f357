#pragma once
// One connection to Redis through hiredis, for one thread at a time (callers hold their own lock). A
// command that fails on the wire drops the connection; the next command dials again.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct redisContext;

namespace BrenvoServer::Cluster {

// Every one made is counted for the node's metrics (brenvo_redis_errors_total).
class RedisError : public std::runtime_error {
public:
    explicit RedisError(const std::string& what);
};

struct RedisReply {
    enum class Type { Nil, Error, Status, Integer, String, Array };
    Type type = Type::Nil;
    long long integer = 0;
    std::string text;  // String, Status and Error replies
    std::vector<RedisReply> elements;

    bool IsNil() const { return type == Type::Nil; }
};

// "host:port" (the host may be left out: 127.0.0.1).
struct RedisAddress {
    std::string host = "127.0.0.1";
    uint16_t port = 6379;
    static RedisAddress Parse(const std::string& text);  // throws std::invalid_argument
};

class RedisConnection {
public:
    RedisConnection(RedisAddress address, std::chrono::milliseconds timeout);
    ~RedisConnection();
    RedisConnection(const RedisConnection&) = delete;
    RedisConnection& operator=(const RedisConnection&) = delete;

    // Throws RedisError when Redis cannot be reached or answers with an error.
    RedisReply Command(const std::vector<std::string>& args);
    // Sends all, then reads all the replies (error replies are returned, not thrown).
    std::vector<RedisReply> Pipeline(const std::vector<std::vector<std::string>>& commands);

    // Subscriber use: sends a command without reading its reply, then reads pushed replies one by one.
    void Send(const std::vector<std::string>& args);
    // The next reply, or nothing when none arrives within `wait`. Throws RedisError when the link breaks.
    std::optional<RedisReply> Next(std::chrono::milliseconds wait);

private:
    void Connect();
    void Drop();
    void Append(const std::vector<std::string>& args);
    RedisReply Read();

    RedisAddress address_;
    std::chrono::milliseconds timeout_;
    redisContext* context_ = nullptr;
};

}  // namespace BrenvoServer::Cluster
