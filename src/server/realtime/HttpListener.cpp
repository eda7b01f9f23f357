/*
 * Accepts TCP connections and runs an HTTP conversation on each in alternating steps: read one
 * request, let the shared HttpApi answer it, write the answer, read again. Every accepted socket
 * gets a strand of its own, so a session's handlers never overlap and its members need no lock,
 * while different sessions may run in parallel. A session is kept alive only by its pending
 * handlers: when a step starts no further one, the session is destroyed.
 */
#include <utility>

#include "server/realtime/HttpListener.h"

#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <chrono>
#include <optional>
#include <string>

#include "server/realtime/AcceptorSteps.h"
#include "server/realtime/AddressText.h"
#include "server/realtime/HttpApi.h"

namespace BrenvoServer {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using boost::system::error_code;

namespace {

constexpr std::chrono::seconds IdleTimeout{30};

// One HTTP client connection: read a request, answer it, repeat while the client keeps the connection.
class HttpSession : public std::enable_shared_from_this<HttpSession> {
public:
    HttpSession(asio::ip::tcp::socket socket, std::shared_ptr<const HttpApi> api)
        : stream_(std::move(socket)), api_(std::move(api)) {
        // When the peer is already gone remote_endpoint fails, and the address stays empty instead
        // of the constructor throwing.
        error_code ec;
        const auto remote = stream_.socket().remote_endpoint(ec);
        if (!ec) remoteAddress_ = AddressText(remote.address());
    }

    // Separate from the constructor because shared_from_this needs the owning shared_ptr to exist;
    // dispatch runs the first read on the socket's strand.
    void Start() {
        asio::dispatch(stream_.get_executor(), [self = shared_from_this()] { self->Read(); });
    }

private:
    void Read() {
        // A Beast parser serves a single message, so each round builds a new one; buffer_ is kept,
        // as it may already hold the start of a pipelined request.
        parser_.emplace();
        parser_->body_limit(HttpApi::MaxBodyBytes);
        stream_.expires_after(IdleTimeout);
        http::async_read(stream_, buffer_, *parser_, [self = shared_from_this()](error_code ec, size_t) {
            self->OnRead(ec);
        });
    }

    void OnRead(error_code ec) {
        if (ec == http::error::end_of_stream) return Shutdown();
        // A body announced as 70000 bytes exceeds the limit of 65536, an error of Beast's HTTP
        // category, and gets the 400; partial_message is of that category too but means the peer
        // stopped mid-request.
        if (ec) {
            // Oversized or malformed requests get an answer; anything else (time-out, reset) just ends.
            if (ec.category() == make_error_code(http::error::bad_target).category() && ec != http::error::partial_message)
                return Reply(http::status::bad_request, R"({"Code":0,"Body":null,"CodeMessage":"Failed"})", false);
            return Shutdown();
        }
        const auto& request = parser_->get();
        const HttpReply reply = api_->Handle(std::string(request.method_string()), std::string(request.target()),
                                             request.body(), remoteAddress_);
        Reply(static_cast<http::status>(reply.status), reply.body, request.keep_alive(), request.version());
    }

    void Reply(http::status status, std::string body, bool keepAlive, unsigned version = 11) {
        // Shared with the completion handler, because async_write only refers to the message,
        // which must live until the write ends.
        auto response = std::make_shared<http::response<http::string_body>>(status, version);
        response->set(http::field::server, "brenvo-rtc");
        response->set(http::field::content_type, "application/json; charset=utf-8");
        response->keep_alive(keepAlive);
        response->body() = std::move(body);
        response->prepare_payload();
        stream_.expires_after(IdleTimeout);
        http::async_write(stream_, *response, [self = shared_from_this(), response](error_code ec, size_t) {
            if (ec || !response->keep_alive()) return self->Shutdown();
            self->Read();
        });
    }

    void Shutdown() {
        error_code ec;
        stream_.socket().shutdown(asio::ip::tcp::socket::shutdown_send, ec);
        stream_.close();
    }

    beast::tcp_stream stream_;
    beast::flat_buffer buffer_;
    std::optional<http::request_parser<http::string_body>> parser_;
    std::shared_ptr<const HttpApi> api_;
    std::string remoteAddress_;
};

}  // namespace

HttpListener::HttpListener(asio::io_context& io, std::shared_ptr<const HttpApi> api)
    : io_(io), api_(std::move(api)), acceptor_(asio::make_strand(io)), retry_(acceptor_.get_executor()) {}

uint16_t HttpListener::Listen(const asio::ip::tcp::endpoint& endpoint) {
    const uint16_t port = OpenAcceptor(acceptor_, endpoint);
    Accept();
    return port;
}

void HttpListener::Stop() { CloseAcceptor(shared_from_this(), acceptor_, retry_); }

void HttpListener::Accept() {
    acceptor_.async_accept(asio::make_strand(io_), [self = shared_from_this()](error_code ec, asio::ip::tcp::socket socket) {
        // Tested before the error, so that the completion caused by closing the acceptor ends the
        // loop instead of arming a retry.
        if (!self->acceptor_.is_open()) return;
        if (ec) return RetryAcceptSoon(self->retry_, self->acceptor_, [self] { self->Accept(); });
        std::make_shared<HttpSession>(std::move(socket), self->api_)->Start();
        self->Accept();
    });
}

}  // namespace BrenvoServer
