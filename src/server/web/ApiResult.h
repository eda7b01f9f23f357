#pragma once
// The result codes that failed answers carry in "ResultCode" (the client's own enumeration, so both sides
// read one list), and the error raised by route handlers.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "api/Enums/ApiResult.h"

namespace BrenvoServer {

using Brenvo::Enums::ApiResult;

// Thrown by a handler to answer with an error record: HTTP `status`, "ResultCode" `code`, and an
// English `detail` for people reading the answer.
class ApiError : public std::runtime_error {
public:
    ApiError(int status, ApiResult code, std::string detail)
        : std::runtime_error(std::move(detail)), status_(status), code_(code) {}
    int Status() const { return status_; }
    ApiResult Code() const { return code_; }
    // For a refusal that passes with time (429, 503): the seconds to wait, sent as Retry-After.
    ApiError&& RetryAfter(int64_t seconds) && {
        retryAfter_ = seconds;
        return std::move(*this);
    }
    int64_t RetryAfterSeconds() const { return retryAfter_; }

private:
    int status_;
    ApiResult code_;
    int64_t retryAfter_ = 0;
};

inline ApiError BadRequest(std::string detail) { return ApiError(400, ApiResult::Failed, std::move(detail)); }

}  // namespace BrenvoServer
