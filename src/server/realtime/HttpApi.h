#pragma once
// The HTTP side of the realtime server, apart from the HTTP transport: one request in, one answer out.
// Every answer body is {"Code": n, "Body": …, "CodeMessage": "…"}.
//
//   GET    /client/count                                      Body {"count": n}
//   POST   /client/subscribeChannel      {"Id","ChannelName"}  join; the other members get issue 3
//   DELETE /client/unsubscribeChannel?id=&channelName=        leave; the other members get issue 4
//   POST   /client/addDataOnMemory       {"Id","Key","Value"}  set a value of the caller's memory
//   GET    /client/readClientMemory?id=&dataType=0[&key=]     Body: the memory object (or the one value)
//   GET    /client/getChannelMembers?channelName=             Body [{"Id","Memory"}, …]
//   GET    /getCurrentTime?format=0|1|2                       Body: ms, s, or ISO 8601 text (UTC)
//   POST   /microServices/callFunction   {"MicroServiceName","ModuleName","FunctionName","Params":[…]}
//
// A request that names its own connection id (subscribe, unsubscribe, memory write, and micro-service
// functions that declare a caller parameter) is refused unless the id is live (ClientNotFound) and its TCP
// peer has the request's remote address (AccessDenied). A request may also carry the web service's token
// ("Authorization: Bearer TOKEN"): it then acts only for connections linked to that token's account, and
// a "myId" write links only that account (AccessDenied otherwise, also for an unknown or expired token).
// A connection linked that way is the token's: a call for it without that token is refused as well.
// For a connection linked without a token, the address check is all there is: another player behind the
// same address (shared NAT) could act for it. A token read lately is remembered, so a call with it is
// answered on the I/O thread without the database. Without a web service in the process, tokens cannot
// be checked and are ignored.
//
// On a node of a cluster, a call about a connection or match of another node (by the ids it names, or a
// micro-service function's route) is answered by that node: it is forwarded with the caller's address and
// token, and its answer is returned as it is. A node that is gone or does not answer in time: ClientNotFound.
// A call read on an I/O thread is handed on without waiting there; its connection gets the answer when it
// comes.

#include <optional>
#include <string>
#include <string_view>

#include "server/net/HttpServer.h"

namespace BrenvoServer {

class ClientHub;
class MicroServiceRegistry;
struct ForwardedCall;

class HttpApi {
public:
    static constexpr size_t MaxBodyBytes = 64 * 1024;

    HttpApi(ClientHub& hub, const MicroServiceRegistry& registry);

    // `bearerToken`: the token of the Authorization header, nothing when the request carries none.
    HttpResponse Handle(std::string_view method, std::string_view target, std::string_view body,
                        const std::string& remoteAddress,
                        const std::optional<std::string>& bearerToken = {}) const;
    HttpResponse Handle(const HttpRequest& request) const;
    // A call another node forwarded here: answered here, whatever it names.
    HttpResponse HandleForwarded(const ForwardedCall& call) const;
    // The answer when it can be given without blocking (no login check in the database, a micro-service
    // function registered to run on the I/O thread; on a node of a cluster, only what needs no Redis);
    // a call for another node is handed on through `later`. Nothing otherwise (and not deferred), and
    // Handle must answer it.
    std::optional<HttpResponse> HandleQuick(const HttpRequest& request, HttpLater& later) const;
    // The same for a call another node forwarded here: nothing when answering it would wait.
    std::optional<HttpResponse> HandleForwardedQuick(const ForwardedCall& call) const;

private:
    // `forwarded`: another node sent the call here (it is never sent on); `mayBlock` false: nothing when
    // the answer would have to wait, and with `later` a call for another node is deferred, not waited for.
    std::optional<HttpResponse> Serve(std::string_view method, std::string_view target, std::string_view body,
                                      const std::string& remoteAddress,
                                      const std::optional<std::string>& bearerToken, bool forwarded,
                                      bool mayBlock, HttpLater* later = nullptr) const;
    // The request as handed to another node.
    struct Handover {
        std::string_view method, target, body;
        const std::string& remoteAddress;
        const std::optional<std::string>& bearerToken;
        bool forwarded;
        HttpLater* later;  // set: do not wait for the answer
    };
    // When `ownerId` belongs to another node (and the call was not forwarded here already): true, with
    // that node's answer in `answer` (ClientNotFound, as a function's call record when `asCall`, when it
    // gives none), or nothing in `answer` when the answer was deferred. False: answer here.
    bool Elsewhere(const std::string& ownerId, const Handover& request, bool asCall,
                   std::optional<HttpResponse>& answer) const;

    ClientHub& hub_;
    const MicroServiceRegistry& registry_;
};

}  // namespace BrenvoServer
