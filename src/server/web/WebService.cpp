// Placeholder until the web service lands: binds nothing.
#include "server/web/WebService.h"

#include <string>

namespace BrenvoServer {

class WebService::Impl {};

WebService::WebService(boost::asio::io_context&, const ServerOptions&, const OnlineDirectory*)
    : impl_(std::make_unique<Impl>()) {}
WebService::~WebService() = default;
uint16_t WebService::Listen() { return 0; }
void WebService::Stop() {}

}  // namespace BrenvoServer

int RunPublishWords(const std::string&, const std::string&, const std::string&) { return 1; }
