// The HTTP core's deferred answers: a quick handler hands a request to another thread, which answers it
// later. The connection waits for that answer and keeps its order, other connections are served
// meanwhile, and a client that leaves before its answer comes leaves the server serving.

#include <gtest/gtest.h>

#include <boost/asio/executor_work_guard.hpp>
#include <boost/asio/io_context.hpp>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "RtcTestSupport.h"
#include "server/net/HttpServer.h"

namespace BrenvoServer::Testing {
namespace {

using namespace std::chrono_literals;

HttpResponse Text(std::string body) {
    HttpResponse out;
    out.contentType = "text/plain";
    out.body = std::move(body);
    return out;
}

// "/later/..." is answered 500 ms later from a thread of its own, "/now" at once on the I/O thread, and
// everything else by the pool.
class DeferredAnswers : public ::testing::Test {
protected:
    void SetUp() override {
        HttpLimits limits;
        limits.handlerThreads = 1;
        server_ = std::make_unique<HttpServer>(
            io_, [](const HttpRequest& request) { return Text("pool " + request.target); }, limits,
            [](int status, std::string_view) {
                HttpResponse out;
                out.status = status;
                return out;
            });
        server_->SetQuickHandler(
            [this](const HttpRequest& request, HttpLater& later) -> std::optional<HttpResponse> {
                if (request.target.starts_with("/later/")) {
                    auto reply = later.Defer();
                    std::lock_guard lock(mutex_);
                    replies_.push_back(std::async(std::launch::async, [reply, target = request.target] {
                        std::this_thread::sleep_for(500ms);
                        reply(Text("later " + target));
                    }));
                    return std::nullopt;
                }
                if (request.target == "/now") return Text("now");
                return std::nullopt;
            });
        port_ = server_->Listen("127.0.0.1", 0);
        thread_ = std::thread([this] { io_.run(); });
    }
    void TearDown() override {
        {
            // Every promised answer is given before the server goes.
            std::lock_guard lock(mutex_);
            for (auto& reply : replies_) reply.wait();
        }
        server_->Stop();
        work_.reset();
        io_.stop();
        thread_.join();
    }

    boost::asio::io_context io_;
    boost::asio::executor_work_guard<boost::asio::io_context::executor_type> work_{io_.get_executor()};
    std::unique_ptr<HttpServer> server_;
    uint16_t port_ = 0;
    std::thread thread_;
    std::mutex mutex_;
    std::vector<std::future<void>> replies_;
};

TEST_F(DeferredAnswers, ComeFromAnotherThreadInTheirPlaceWhileOtherConnectionsAreServed) {
    RawClient waiting(port_);
    // Two requests written at once: the second is answered after the first's deferred answer.
    waiting.Send("/later/1");
    waiting.Send("/now");
    std::this_thread::sleep_for(20ms);

    // Meanwhile another connection is answered at once, by the I/O thread and by the pool.
    RawClient other(port_);
    const auto asked = std::chrono::steady_clock::now();
    other.Send("/now");
    EXPECT_EQ(other.Body(), "now");
    other.Send("/pool");
    EXPECT_EQ(other.Body(), "pool /pool");
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 400ms);  // well before the deferred answer

    EXPECT_EQ(waiting.Body(), "later /later/1");
    EXPECT_EQ(waiting.Body(), "now");
    // The connection goes on after a deferred answer.
    waiting.Send("/later/2");
    EXPECT_EQ(waiting.Body(), "later /later/2");
}

TEST_F(DeferredAnswers, AClientThatLeavesBeforeItsAnswerLeavesTheServerServing) {
    {
        RawClient gone(port_);
        gone.Send("/later/gone");
        std::this_thread::sleep_for(20ms);
        gone.Close();
    }
    std::this_thread::sleep_for(700ms);  // its answer came and found nobody
    RawClient next(port_);
    next.Send("/later/next");
    EXPECT_EQ(next.Body(), "later /later/next");
}

}  // namespace
}  // namespace BrenvoServer::Testing
