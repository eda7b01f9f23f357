#include "RtcTestSupport.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

#include "../server_web/TestServer.h"
#include "server/realtime/MicroService.h"

namespace BrenvoServer::Testing {

// The port in `address` is left at zero, so bind picks a free one and getsockname reads it back.
// The socket is closed before returning, because the caller needs to bind the port itself.
uint16_t FreePort() {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        throw std::runtime_error("no free port");
    }
    close(fd);
    return ntohs(address.sin_port);
}

// The condition is tested before the clock, so it runs at least once even with a zero limit, and a
// condition that comes true on a late last test still counts. Time spent inside the condition uses
// up the limit.
bool WaitFor(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(5ms);
    }
    return true;
}

HostedServer::HostedServer(const std::function<void(ServerOptions&)>& tune) {
    std::string pattern = (std::filesystem::temp_directory_path() / "brenvo-rtc-test-XXXXXX").string();
    // mkdtemp replaces the six X's in place, which is why it gets the string's own writable buffer
    // and `pattern` holds the real path afterwards.
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    dataDir = pattern;
    ServerOptions options;
    options.dataDir = dataDir;
    options.runWeb = false;
    // Port 0 lets the system choose, so servers of parallel test runs do not collide. Tests ask
    // `host` for the real port.
    options.rtcPort = options.rtcApiPort = options.udpPort = options.webPort = 0;
    // Runs after the defaults, so a test can override any of them, and before the host is built
    // from the options.
    if (tune) tune(options);
    host = BrenvoTest::MakeTestServer(options);
    host->Start();
}

HostedServer::~HostedServer() {
    // The host is stopped and destroyed before its directory is removed, so nothing is still using
    // the files. The error_code overload keeps a failed removal from throwing out of the
    // destructor.
    host->Stop();
    host.reset();
    std::error_code ec;
    std::filesystem::remove_all(dataDir, ec);
}

std::string HostedServer::Url(const std::string& pathAndQuery) const {
    return host->RtcApiUrl() + pathAndQuery;
}

namespace {

// libcurl may deliver a body in several pieces, hence the append. Returning anything but the full
// byte count would make it abort the transfer.
size_t CollectBody(char* data, size_t size, size_t count, void* user) {
    static_cast<std::string*>(user)->append(data, size * count);
    return size * count;
}

struct CurlGlobal {
    CurlGlobal() { curl_global_init(CURL_GLOBAL_DEFAULT); }
    ~CurlGlobal() { curl_global_cleanup(); }
};

}  // namespace

HttpResult Http(const std::string& method, const std::string& url, const std::string& body,
                const std::string& sourceAddress, const std::vector<std::string>& extraHeaders) {
    // Being a function-local static, this is set up once, on the first request, even if several
    // threads get here together, and cleaned up at process exit.
    static CurlGlobal global;
    HttpResult result;
    CURL* curl = curl_easy_init();
    if (!curl) return result;
    curl_slist* headers = curl_slist_append(nullptr, "Accept: application/json");
    headers = curl_slist_append(headers, "Content-Type: application/json; charset=utf-8");
    // curl_slist_append copies the line and returns the list head, so the strings need not outlive
    // the call but the result must be kept.
    for (const auto& line : extraHeaders) headers = curl_slist_append(headers, line.c_str());
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    // This replaces only the method word. Whether a body is sent is decided by POSTFIELDS below,
    // so an empty POST sets it as well.
    curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method.c_str());
    if (method == "POST" || !body.empty()) {
        // libcurl keeps this pointer without copying, so `body` has to live until the transfer is
        // over. The explicit size lets a body contain zero bytes.
        curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body.data());
        curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body.size()));
    }
    if (!sourceAddress.empty()) curl_easy_setopt(curl, CURLOPT_INTERFACE, sourceAddress.c_str());
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 10000L);
    // Keeps libcurl from using signals for its time-outs, which would be a problem in a process
    // with several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectBody);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &result.text);
    // The status is filled in only after a complete transfer. A connection that breaks off leaves
    // it at 0, even if part of the body is already in `text`.
    if (curl_easy_perform(curl) == CURLE_OK) curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
    curl_slist_free_all(headers);
    curl_easy_cleanup(curl);
    // With exceptions turned off, an empty or non-JSON body gives a discarded value, for which
    // HttpResult::Code() answers 99999.
    result.json = nlohmann::json::parse(result.text, nullptr, false);
    return result;
}

std::string UrlEncode(const std::string& text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    // The bytes are taken as unsigned, since a negative char would be invalid for isalnum and
    // would index outside `hex`. A space (0x20) becomes "%20", and the UTF-8 bytes C3 A9 become
    // "%C3%A9".
    for (const unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

StreamProbe::StreamProbe(uint16_t port, const std::string& sourceAddress) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) throw std::runtime_error("socket failed");
    if (!sourceAddress.empty()) {
        // Only the address is fixed. The local port stays zero, so several probes can share one
        // source address.
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, sourceAddress.c_str(), &local.sin_addr);
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0)
            throw std::runtime_error("bind to " + sourceAddress + " failed");
    }
    sockaddr_in remote{};
    remote.sin_family = AF_INET;
    remote.sin_port = htons(port);
    inet_pton(AF_INET, "127.0.0.1", &remote.sin_addr);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0)
        throw std::runtime_error("connect failed");
    // Without this, Nagle's algorithm could hold back a small write such as "ng" until the one
    // before it is acknowledged.
    const int one = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

StreamProbe::~StreamProbe() { Close(); }

// Can be called repeatedly. Resetting `fd_` keeps the destructor from closing a descriptor number
// that has been reused since, and makes Fill report Closed.
void StreamProbe::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void StreamProbe::Write(const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a
        // closed connection into an error return; otherwise SIGPIPE would end the whole test
        // process.
        const ssize_t n = ::send(fd_, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) return;  // the server may already have closed us
        sent += static_cast<size_t>(n);
    }
}

// Waits once and reads at most one chunk of 64 KiB, so callers loop until they have what they
// need. Data already in `buffer_` is not looked at here and has to be checked first.
StreamProbe::Step StreamProbe::Fill(std::chrono::steady_clock::time_point deadline) {
    if (closed_ || fd_ < 0) return Step::Closed;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    // This must come before poll, which takes a negative time-out as "wait for ever".
    if (left.count() <= 0) return Step::Timeout;
    pollfd p{fd_, POLLIN, 0};
    const int ready = ::poll(&p, 1, static_cast<int>(left.count()));
    if (ready == 0) return Step::Timeout;
    // An interrupted wait is reported as a time-out, not as a closed stream.
    if (ready < 0) return errno == EINTR ? Step::Timeout : Step::Closed;
    char chunk[65536];
    const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    // An orderly close (0) and an error such as a reset (-1) both count as closed. The flag
    // sticks, so later calls do not touch the socket, while bytes received earlier stay readable
    // in `buffer_`.
    if (n <= 0) {
        closed_ = true;
        return Step::Closed;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return Step::Data;
}

// Probes arrive alone; one read may still hold a probe and what follows when the test reads late.
bool StreamProbe::TakePings() {
    bool took = false;
    // Only the front of the buffer is examined: "pingping{" yields two pings and leaves "{", a
    // lone "pi" waits for the rest, and the word "ping" inside a packet is left alone.
    while (buffer_.rfind("ping", 0) == 0) {
        buffer_.erase(0, 4);
        ++pingsSeen;
        took = true;
        if (autoPong) Write("pong");
    }
    return took;
}

std::optional<std::string> StreamProbe::ReadPacketText(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        TakePings();
        // With {"a":1}<eof>{"b" in the buffer, the text is the first 7 characters, 7 + 5 are
        // erased, and the start of the next packet stays. The buffer is searched before Fill, so a
        // packet that has already arrived is returned even after the server has closed.
        const size_t end = buffer_.find("<eof>");
        if (end != std::string::npos) {
            std::string text = buffer_.substr(0, end);
            buffer_.erase(0, end + 5);
            return text;
        }
        if (Fill(deadline) != Step::Data) return std::nullopt;
    }
}

std::optional<nlohmann::json> StreamProbe::ReadPacket(std::chrono::milliseconds limit) {
    auto text = ReadPacketText(limit);
    if (!text) return std::nullopt;
    // Malformed JSON throws here and fails the test, so it cannot be mistaken for a time-out.
    return nlohmann::json::parse(*text);
}

std::string StreamProbe::ReadId(std::chrono::milliseconds limit) {
    const auto packet = ReadPacket(limit);
    // On failure the result is empty and `id_` keeps its old value.
    if (!packet || !packet->contains("Content") || !(*packet)["Content"].is_string()) return {};
    id_ = (*packet)["Content"].get<std::string>();
    return id_;
}

bool StreamProbe::WaitClosed(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        TakePings();
        // Everything received is thrown away, so a test must read the packets it wants before
        // calling this.
        buffer_.clear();
        const Step step = Fill(deadline);
        if (step == Step::Closed) return true;
        if (step == Step::Timeout) return false;
    }
}

bool StreamProbe::StayFor(std::chrono::milliseconds duration) {
    const auto deadline = std::chrono::steady_clock::now() + duration;
    for (;;) {
        // Packets stay buffered for later reads. A ping that arrives behind an unread packet is
        // neither counted nor answered until that packet has been taken.
        TakePings();
        const Step step = Fill(deadline);
        if (step == Step::Closed) return false;
        if (step == Step::Timeout) return true;
    }
}

RawClient::RawClient(uint16_t port) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    ::inet_pton(AF_INET, "127.0.0.1", &address.sin_addr);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        Close();
        throw std::runtime_error("connect failed");
    }
    const timeval patience{5, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
}

RawClient::~RawClient() { Close(); }

void RawClient::Send(const std::string& target) {
    const std::string request = "GET " + target + " HTTP/1.1\r\nHost: test\r\n\r\n";
    EXPECT_EQ(::send(fd_, request.data(), request.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(request.size()));
}

std::string RawClient::Body() {
    for (;;) {
        const size_t end = in_.find("\r\n\r\n");
        if (end != std::string::npos) {
            std::string head = in_.substr(0, end);
            std::transform(head.begin(), head.end(), head.begin(),
                           [](unsigned char c) { return std::tolower(c); });
            const size_t field = head.find("content-length:");
            const size_t length = field == std::string::npos ? 0 : std::stoul(head.substr(field + 15));
            if (in_.size() >= end + 4 + length) {
                std::string body = in_.substr(end + 4, length);
                in_.erase(0, end + 4 + length);
                return body;
            }
        }
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return {};
        in_.append(chunk, static_cast<size_t>(n));
    }
}

bool RawClient::WaitClosed(std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fd{fd_, POLLIN, 0};
        if (::poll(&fd, 1, static_cast<int>(left.count())) <= 0) continue;
        char chunk[4096];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) return true;
    }
}

void RawClient::Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void RegisterTestModule(RealtimeServer& server) {
    auto& registry = server.MicroServices();
    // Answers its parameters and pushes them back to the caller as packet 1000 on channel "echo".
    registry.Register(
        "test", "echo", "echo", "netId", [](const MicroServiceCall& call) -> MicroServiceCallResult {
            call.services.Push(call.caller, Packet(Packet::ServerId, 1000, call.params, "echo"));
            return {true, call.params};
        });
    registry.Register("test", "echo", "open", "", [](const MicroServiceCall& call) -> MicroServiceCallResult {
        return {true, call.caller.empty() ? "no caller" : "caller"};
    });
    // "refuse" throws the service's own error type with a code, while "crash" throws a plain
    // runtime_error, so tests can tell a deliberate refusal from a fault.
    registry.Register("test", "echo", "refuse", "", [](const MicroServiceCall&) -> MicroServiceCallResult {
        throw MicroServiceError(ApiResponseCode::ClientDoesNotSubscriberOfThisChannel, "not in that match");
    });
    // Doubles its input, 21 giving 42. A missing "count" or one sent as a string makes the JSON
    // library throw inside the handler.
    registry.Register("test", "echo", "typed", "",
                      [](const MicroServiceCall& call) -> MicroServiceCallResult {
                          return {true, call.params.at("count").get<int>() * 2};
                      });
    registry.Register("test", "echo", "crash", "", [](const MicroServiceCall&) -> MicroServiceCallResult {
        throw std::runtime_error("handler fault");
    });
    // Pushes "count" packets of about "size" bytes to "target".
    registry.Register("test", "echo", "flood", "",
                      [](const MicroServiceCall& call) -> MicroServiceCallResult {
                          const std::string target = call.params.at("target").get<std::string>();
                          const int count = call.params.at("count").get<int>();
                          const std::string filler(call.params.at("size").get<size_t>(), 'x');
                          // Counts accepted pushes only. A refused push does not end the loop, so
                          // a target that vanishes after 20 of 50 packets still gives a successful
                          // answer of 20.
                          int pushed = 0;
                          for (int i = 0; i < count; ++i)
                              if (call.services.Push(target, Packet(Packet::ServerId, 1001, filler)))
                                  ++pushed;
                          return {true, pushed};
                      });
}

CallAnswer CallMain(const std::string& apiUrl, const std::string& module, const std::string& function,
                    const Params& params, const std::string& sourceAddress, const std::string& token) {
    // ordered_json sends the fields in the order they are added here; the plain json type would
    // sort them by name.
    nlohmann::ordered_json body;
    body["MicroServiceName"] = "main";
    body["ModuleName"] = module;
    body["FunctionName"] = function;
    // Set explicitly so that a call without parameters sends an empty array and not null.
    body["Params"] = nlohmann::ordered_json::array();
    for (const auto& [name, value] : params)
        body["Params"].push_back({{"ParameterName", name}, {"Value", value}});
    std::vector<std::string> headers;
    if (!token.empty()) headers.push_back("Authorization: Bearer " + token);
    const auto answer =
        Http("POST", apiUrl + "/microServices/callFunction", body.dump(), sourceAddress, headers);
    // If the answer is not a JSON object, `success` stays false, `result` stays null and `code` is
    // 99999, with the raw body kept in `text`.
    CallAnswer out;
    out.text = answer.text;
    out.code = answer.Code();
    if (answer.json.is_object() && answer.json["Body"].is_object()) {
        out.success = answer.json["Body"].value("Success", false);
        out.result = answer.json["Body"]["Result"];
    }
    return out;
}

std::optional<nlohmann::json> StreamProbe::NextOfIssue(int issue, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    for (;;) {
        // Each read gets only the time left of the one deadline, so a steady flow of other packets
        // cannot stretch the limit. Packets skipped on the way are lost to later reads.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return std::nullopt;
        auto packet = ReadPacket(left);
        if (!packet) return std::nullopt;
        if ((*packet)["Issue"] == issue) return packet;
    }
}

UdpProbe::UdpProbe(uint16_t serverPort, const char* sourceAddress) : serverPort_(serverPort) {
    fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, sourceAddress, &local.sin_addr);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&local), sizeof local);
}

UdpProbe::~UdpProbe() { ::close(fd_); }

void UdpProbe::Send(const std::string& bytes) {
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(serverPort_);
    inet_pton(AF_INET, "127.0.0.1", &server.sin_addr);
    ::sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
}

std::optional<std::string> UdpProbe::Receive(std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) != 1) return std::nullopt;
    char data[9000];
    const ssize_t n = ::recv(fd_, data, sizeof data, 0);
    if (n < 0) return std::nullopt;
    return std::string(data, static_cast<size_t>(n));
}

}  // namespace BrenvoServer::Testing
