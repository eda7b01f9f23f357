#pragma once
// The four awaitable verbs. They never fail by themselves: a request that got no answer completes
// with status 0. The awaiting coroutine resumes on the main thread.

#include "api/Library/RestClient.h"
#include "engine/Task.h"

namespace Brenvo::Library::Extensions {

class RestClientExtensions {
public:
    static Engine::Task<RestResponse> GetAsync(const RestClient& client, RestRequest req);
    static Engine::Task<RestResponse> PostAsync(const RestClient& client, RestRequest req);
    static Engine::Task<RestResponse> PutAsync(const RestClient& client, RestRequest req);
    static Engine::Task<RestResponse> DeleteAsync(const RestClient& client, RestRequest req);
    static Engine::Task<RestResponse> ExecuteAsync(const RestClient& client, RestRequest req, Method method);
};

}  // namespace Brenvo::Library::Extensions
