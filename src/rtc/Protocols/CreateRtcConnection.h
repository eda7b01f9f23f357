#pragma once
// Makes the transport for a connection kind.

#include <memory>
#include <string>

#include "rtc/Enums/RtcConnectionTypes.h"
#include "rtc/Protocols/IBrenvoRtcConnection.h"

namespace BrenvoRtc::Protocols {

struct CreateRtcConnection {
    // A new unconnected TcpProtocol for Tcp; InvalidEnumArgumentError for any other kind.
    static std::shared_ptr<IBrenvoRtcConnection> CreateConnection(Enums::RtcConnectionTypes type,
                                                                  const std::string& address, int port);
};

}  // namespace BrenvoRtc::Protocols
