/*
 * Bridges the callback style of RestClient to awaitable tasks. Each verb passes its request to
 * ExecuteAsync, which starts the transfer, suspends on a Completion and returns the response that
 * the callback delivered. The verb's method replaces whatever method the request held.
 */
#include "api/Library/Extensions/RestClientExtensions.h"

namespace Brenvo::Library::Extensions {

// req is taken by value so that the coroutine frame owns it; client stays a reference and is read
// before the first co_await.
Engine::Task<RestResponse> RestClientExtensions::ExecuteAsync(const RestClient& client, RestRequest req,
                                                              Method method) {
    req.SetMethod(method);
    // The callback captures a copy of this handle, so both copies must refer to the same pending
    // result for the await to resume.
    Engine::Completion<RestResponse> answer;
    client.ExecuteAsync(req,
                        [answer](RestResponse response) mutable { answer.Complete(std::move(response)); });
    RestResponse response = co_await answer;
    co_return response;
}

Engine::Task<RestResponse> RestClientExtensions::GetAsync(const RestClient& client, RestRequest req) {
    return ExecuteAsync(client, std::move(req), Method::Get);
}
Engine::Task<RestResponse> RestClientExtensions::PostAsync(const RestClient& client, RestRequest req) {
    return ExecuteAsync(client, std::move(req), Method::Post);
}
Engine::Task<RestResponse> RestClientExtensions::PutAsync(const RestClient& client, RestRequest req) {
    return ExecuteAsync(client, std::move(req), Method::Put);
}
Engine::Task<RestResponse> RestClientExtensions::DeleteAsync(const RestClient& client, RestRequest req) {
    return ExecuteAsync(client, std::move(req), Method::Delete);
}

}  // namespace Brenvo::Library::Extensions
