#pragma once
// A tiny HTTP responder on a loopback port that answers each request with the next scripted reply
// (the last one repeats) and records what it was sent. For answers our own server never gives.

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ApiTest {

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string reason = "Scripted";
};

struct RecordedRequest {
    std::string method;
    std::string target;                          // path and query as sent
    std::map<std::string, std::string> headers;  // names in lower case
    std::string body;
    bool HasHeader(const std::string& lowerName) const { return headers.count(lowerName) != 0; }
};

class ScriptedResponder {
public:
    explicit ScriptedResponder(std::vector<ScriptedReply> replies);
    ~ScriptedResponder();
    ScriptedResponder(const ScriptedResponder&) = delete;
    ScriptedResponder& operator=(const ScriptedResponder&) = delete;

    std::string Url() const;
    std::vector<RecordedRequest> Requests() const;
    size_t RequestCount() const;
    void SetReplies(std::vector<ScriptedReply> replies);

private:
    void Serve();
    void Handle(int fd);

    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<ScriptedReply> replies_;
    size_t next_ = 0;
    std::vector<RecordedRequest> requests_;
    std::thread thread_;
};

// A loopback port with nothing listening on it.
int ClosedPort();

}  // namespace ApiTest
