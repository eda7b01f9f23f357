#pragma once
// The application's single entry point to the realtime server: it opens the TCP stream, learns the
// connection id from the server's first packet, cuts the stream into packets and routes them, answers the
// keep-alive probe, offers the UDP stream protocol, and carries the server's HTTP side and the
// micro-service calls.
//
// Threads: every public call and every event runs on the main thread. What the transport and the UDP
// socket report on the I/O thread is only posted to the main-thread queue (Engine::Dispatcher), in the
// order it happened; so the pending text, the triggers, Id and Channels need no lock. The I/O-thread
// callbacks hold no pointer to the connection: they hold a Handoff (the queue and a weak reference that
// the connection ends when it is destroyed), and the posted step looks the connection up on the main
// thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/Event.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "rtc/Clients/RtcClient.h"
#include "rtc/Enums/ApiResponseCode.h"
#include "rtc/Enums/HttpRequestProtocol.h"
#include "rtc/Enums/Issues.h"
#include "rtc/Enums/RtcConnectionTypes.h"
#include "rtc/Enums/TimeFormat.h"
#include "rtc/Models/ChannelClients.h"
#include "rtc/Models/JsonValue.h"
#include "rtc/Models/MicroServiceCallResult.h"
#include "rtc/Models/PacketModel.h"
#include "rtc/PacketSplitter.h"
#include "rtc/Protocols/IBrenvoRtcConnection.h"

namespace Engine {
class Dispatcher;
}

namespace BrenvoRtc {

namespace Internal {
class HttpClient;
struct HttpAnswer;
}  // namespace Internal

class BrenvoRtcConnection : public Engine::Component {
public:
    static constexpr const char* MainObjectName = "[BrenvoRtc]";

    using Clock = std::chrono::system_clock;
    using PacketHandler = std::function<void(std::shared_ptr<BrenvoRTC::Clients::RtcClient>,
                                             const BrenvoRTC::Models::PacketModel&)>;
    using CallResult =
        std::pair<Enums::ApiResponseCode, std::optional<BrenvoRTC::Models::MicroServiceCallResult>>;

    // The one instance, or null.
    static BrenvoRtcConnection* Instance();
    // Attaches the connection to the object "[BrenvoRtc]" (made, and kept across scene loads, when there is
    // none). Throws InvalidOperationError when an instance exists already. Needs a current Engine::Runtime.
    static BrenvoRtcConnection* CreateConnection();
    static BrenvoRtcConnection* GetOrCreateConnection();

    BrenvoRtcConnection();
    ~BrenvoRtcConnection() override;

    // --- configuration, set before connecting
    std::string address = "127.0.0.1";
    int32_t port = 5001;
    int32_t apiPort = 5000;
    int32_t streamProtocolPort = 5200;
    Enums::HttpRequestProtocol apiProtocol = Enums::HttpRequestProtocol::Http;
    Enums::RtcConnectionTypes connectionType = Enums::RtcConnectionTypes::Tcp;
    // The server probes a quiet stream every few seconds; a stream that brings nothing at all for this long
    // is taken for dead (the network dropped it without a close), closed, and reported as a disconnection.
    // Zero: never (the stream then ends only when the transport says so).
    std::chrono::milliseconds silenceLimit{12000};

    // --- state
    const std::optional<std::string>& Id() const { return id_; }
    const std::vector<std::string>& Channels() const { return channels_; }
    bool IsConnected() const;
    bool IsConnectedStreamServer() const { return isConnectedStreamServer_; }
    // Empty until a server time has been recorded (RecordServerTime or SynchronizeServerTime); after that
    // the server's clock as estimated from the local one.
    std::optional<Clock::time_point> ServerTime() const;
    void RecordServerTime(Clock::time_point serverNow);
    std::string_view ReceivedPacketAsString() const { return _receivedPacketAsString.Pending(); }

    // --- events, always raised on the main thread
    Engine::Event<> OnConnectedToServer;
    Engine::Event<> OnDisconnectedFromServer;
    Engine::Event<const std::vector<uint8_t>&> OnStreamProtocolReceivedData;
    Engine::Event<std::exception_ptr> OnGetError;
    Engine::Event<const std::optional<std::string>&, const std::optional<std::string>&> OnNewSubscriber;
    Engine::Event<const std::optional<std::string>&, const std::optional<std::string>&> OnSubscriberLeave;
    Engine::Event<const BrenvoRTC::Models::PacketModel&> OnGetPacket;

    // --- the TCP stream
    // Opens the stream (blocking at most the transport's 1000 ms) and returns a finished task: failed when
    // already connected ("you are already connected to server."), on a time-out or a refusal. The id
    // packet, and with it OnConnectedToServer, comes later.
    Engine::Task<void> ConnectAsync();
    // Closes the stream without raising any event. Does nothing without a transport.
    void CloseConnection();

    // --- the UDP stream protocol
    void ConnectToStreamProtocol();
    void WriteOnStreamProtocol(std::vector<uint8_t> bytes);
    Engine::Task<void> WriteOnStreamProtocolAsync(std::vector<uint8_t> bytes);
    void CloseStreamProtocol();

    // --- the HTTP side
    Engine::Task<int32_t> GetCountOfOnlineClients();
    Engine::Task<Enums::ApiResponseCode> SubscribeChannel(std::string channelName);
    Engine::Task<Enums::ApiResponseCode> UnsubscribeChannel(std::string channelName);
    Engine::Task<Enums::ApiResponseCode> WriteDataOnClientMemory(std::string key,
                                                                 BrenvoRTC::Models::JsonValue value);
    // The memory as a JSON object (key -> value), or null when the server refuses (for example an unknown
    // id).
    Engine::Task<BrenvoRTC::Models::JsonValue> GetAllOfMemoryKeys();
    Engine::Task<BrenvoRTC::Models::JsonValue> GetAllOfMemoryKeys(std::string netId);
    Engine::Task<BrenvoRTC::Models::ChannelClients> GetChannelClients(std::string channelName);
    Engine::Task<int64_t> GetServerMilliSecondTimeStamp();
    Engine::Task<int64_t> GetServerSecondTimeStamp();
    Engine::Task<Clock::time_point> GetServerTimeDateTime();
    // Reads the server clock and records it for ServerTime. False when the server could not be asked.
    Engine::Task<bool> SynchronizeServerTime();
    // "{scheme}://{address}:{apiPort}" of the HTTP client, which is made on first use and kept.
    std::string HttpBaseAddress();
    // The web service's login token, sent as "Authorization: Bearer" on every HTTP request, so that the
    // server acts only for the connections of that account (null: none is sent). Main thread.
    void SetAuthorizationToken(std::optional<std::string> token) { authorization_ = std::move(token); }

    // --- micro-service calls
    // `param`: a JSON object whose members are the named arguments, in order, or null for none.
    Engine::Task<CallResult> CallFunction(std::string functionName, BrenvoRTC::Models::JsonValue param,
                                          std::string microService, std::string moduleName);
    Engine::Task<Enums::ApiResponseCode> CallFunctionAsReflection(std::string functionName,
                                                                  BrenvoRTC::Models::JsonValue param,
                                                                  std::string microService,
                                                                  std::string moduleName);

    void Update() override;
    void OnDestroy() override;

private:
    void OnChunk(const std::shared_ptr<BrenvoRTC::Clients::RtcClient>& client,
                 const std::vector<uint8_t>& bytes);
    void DispatchPacket(const std::shared_ptr<BrenvoRTC::Clients::RtcClient>& client, std::string_view text);
    void OnMyId(const BrenvoRTC::Models::PacketModel& packet);
    void OnDisconnectionStep();
    struct Handoff;
    Handoff MakeHandoff() const;
    void RequireConnection() const;
    Internal::HttpClient& GetHttpClient();
    Engine::Task<Internal::HttpAnswer> Send(std::string method, std::string path,
                                            std::optional<std::string> body);
    Engine::Task<BrenvoRTC::Models::JsonValue> GetServerTime(Enums::TimeFormat format);

    std::shared_ptr<Protocols::IBrenvoRtcConnection> _connection;
    Engine::Dispatcher* _dispatcher;
    PacketSplitter _receivedPacketAsString;
    std::map<Enums::Issues, PacketHandler> _triggers;
    std::optional<std::string> id_;
    std::vector<std::string> channels_;
    std::chrono::steady_clock::time_point lastHeard_{};  // the last bytes of the stream, or its open
    bool isConnectedStreamServer_ = false;
    struct UdpStream;
    std::shared_ptr<UdpStream> _udpClient;
    std::unique_ptr<Internal::HttpClient> _httpClient;
    std::optional<std::string> authorization_;
    std::atomic<Internal::HttpClient*> httpClientReady_{nullptr};
    std::mutex _httpClientLockObject;
    std::optional<Clock::duration> serverClockOffset_;
    // Serial number of _connection (0: none). A step the transport posted runs only while its serial is
    // still the current one, so a closed or replaced transport's late reports are dropped.
    uint64_t transportSerial_ = 0;
    uint64_t lastTransportSerial_ = 0;
    // Ends with the connection; posted steps and awaiting calls hold it weakly. Created, read and reset on
    // the main thread only.
    using LifeToken = std::shared_ptr<BrenvoRtcConnection* const>;
    LifeToken life_ = std::make_shared<BrenvoRtcConnection* const>(this);
};

}  // namespace BrenvoRtc
