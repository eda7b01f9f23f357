#pragma once
// A blocking HTTP client over libcurl for talking to the server under test on loopback.

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace BrenvoTest {

struct HttpResult {
    long status = 0;
    std::string body;
    nlohmann::json Json() const;  // the body parsed; a null value when it is not JSON
    int ResultCode() const;       // "ResultCode" of an error record, 0 when there is none
};

class TestHttp {
public:
    // `from`: the loopback address requests are sent from ("" for the system's choice).
    explicit TestHttp(std::string baseUrl, std::string from = "");
    ~TestHttp();
    TestHttp(const TestHttp&) = delete;
    TestHttp& operator=(const TestHttp&) = delete;

    // `headers` are full lines such as "deviceId: d1". `path` is appended to the base address as is.
    HttpResult Request(const std::string& method, const std::string& path, const std::string& body = "",
                       const std::vector<std::string>& headers = {});
    HttpResult Get(const std::string& path, const std::vector<std::string>& headers = {}) {
        return Request("GET", path, "", headers);
    }

private:
    std::string baseUrl_;
    std::string interface_;  // CURLOPT_INTERFACE: "host!ADDRESS"
    void* curl_;
};

std::string Md5Hex(const std::string& text);

}  // namespace BrenvoTest
