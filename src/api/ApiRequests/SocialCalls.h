#pragma once
// What the friends and messenger requests share: reading an array answer. Sources only.

#include <vector>

#include "api/ApiRequests/ApiCall.h"

namespace Brenvo::ApiRequests::detail {

// The success body as an array of records (InvalidResponseError otherwise).
template <typename T>
std::vector<T> SuccessArray(const RestResponse& response) {
    const nlohmann::json list = Library::Extensions::ParseJson(response.Content, "answer");
    if (!list.is_array()) throw Library::Extensions::InvalidResponseError("the answer is not a JSON array");
    std::vector<T> out;
    out.reserve(list.size());
    for (const auto& item : list) out.push_back(T::FromJson(item));
    return out;
}

}  // namespace Brenvo::ApiRequests::detail
