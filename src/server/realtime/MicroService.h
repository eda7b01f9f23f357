#pragma once
// Micro-services: application logic that clients run with POST "/microServices/callFunction". A function
// is named by (service, module, function). To add a module, register its functions on the server's
// registry at start-up (see GameServices.cpp):
//
//   registry.Register("main", "matchMaking", "addToQueue", "netId",
//       [&](const MicroServiceCall& call) -> MicroServiceCallResult {
//           const int type = call.params.at("type").get<int>();  // a wrong type answers MissingField
//           ...; call.services.Push(call.caller, Packet(Packet::ServerId, 1000, channelName));
//           return {true, nullptr};
//       });
//
// The fourth argument names the parameter that carries the caller's own connection id. When it is given,
// the registry answers for the function unless that id is a live connection whose TCP peer has the
// request's remote address (MissingField, ClientNotFound or AccessDenied), and the handler finds the
// verified id in `call.caller`.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <shared_mutex>
#include <stdexcept>
#include <string>
#include <tuple>

#include "server/realtime/ApiResponseCode.h"
#include "server/realtime/RealtimeServices.h"

namespace BrenvoServer {

struct MicroServiceCall {
    std::string caller;  // the verified connection id of the caller; empty when the function names none
    std::string remoteAddress;  // the HTTP client's address
    nlohmann::json params;      // object: parameter name -> value, in the order sent
    RealtimeServices& services;
    // The account the request's web token proves (0: none); nothing when it carried no token or there is
    // no web service to ask.
    std::optional<int64_t> tokenAccount;
    // False on a thread that must not wait (an I/O thread): a function that would have to throws
    // MicroServiceWouldWait before changing anything.
    bool mayBlock = true;
    // The request's web token itself, for a call that hands what it does on to another node.
    std::optional<std::string> bearerToken;
};

// What the function answers: the client reads it as {"Success": …, "Result": …}.
struct MicroServiceCallResult {
    bool success = false;
    nlohmann::json result;
};

// Thrown by a handler to refuse a call with a code (the answer carries Success false).
class MicroServiceError : public std::runtime_error {
public:
    MicroServiceError(ApiResponseCode code, const std::string& message)
        : std::runtime_error(message), code_(code) {}
    ApiResponseCode Code() const { return code_; }

private:
    ApiResponseCode code_;
};

// Thrown by a handler called with `mayBlock` false that would have to wait: the call runs again where it
// may.
class MicroServiceWouldWait : public std::exception {
public:
    const char* what() const noexcept override { return "the call would wait"; }
};

using MicroServiceHandler = std::function<MicroServiceCallResult(const MicroServiceCall&)>;
// On a node of a cluster: the connection or match id whose node answers the call, from its parameters and
// the (not yet verified) caller id; "" for the caller's own node.
struct MicroServiceRoute {
    std::function<std::string(const nlohmann::json& params, const std::string& caller)> owner;
    bool asksCluster = false;  // `owner` asks Redis: not on an I/O thread
};

// Where a function runs: on the HTTP side's handler pool (it may block: a database, a file), or at once
// on the I/O thread that read the request, for a function that never blocks, which saves two thread
// hand-offs per call. On a node of a cluster most functions may ask Redis and run on the pool; those
// that never do run on the I/O thread there too (OnIoThreadOnNodes).
enum class MicroServiceRuns { OnPool, OnIoThread, OnIoThreadOnNodes };

struct MicroServiceFunction {
    std::string callerParam;  // empty: the function does not say who calls
    MicroServiceHandler handler;
    MicroServiceRoute route;  // empty: the caller's node (or any node when the function names no caller)
    MicroServiceRuns runs = MicroServiceRuns::OnPool;
};

// Thread-safe: functions may be registered while calls are served.
class MicroServiceRegistry {
public:
    // Throws std::invalid_argument for an empty name or handler, or a function registered twice.
    void Register(const std::string& service, const std::string& module, const std::string& function,
                  const std::string& callerParam, MicroServiceHandler handler, MicroServiceRoute route = {},
                  MicroServiceRuns runs = MicroServiceRuns::OnPool);

    // The function, or null with `missing` set to MicroServiceNotFound (no such service) or
    // MicroServiceFunctionNotFound (no such module or function). Names are compared exactly.
    std::shared_ptr<const MicroServiceFunction> Find(const std::string& service, const std::string& module,
                                                     const std::string& function,
                                                     ApiResponseCode& missing) const;

private:
    using Key = std::tuple<std::string, std::string, std::string>;
    mutable std::shared_mutex mutex_;
    std::map<Key, std::shared_ptr<const MicroServiceFunction>> functions_;
    std::map<std::string, int> serviceCounts_;
};

}  // namespace BrenvoServer
