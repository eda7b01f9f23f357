#pragma once
// The text form under which the realtime server compares peer addresses: an IPv4 address that reached us
// mapped into IPv6 is written as plain IPv4, so the TCP and HTTP sides agree.

#include <boost/asio/ip/address.hpp>
#include <string>

namespace BrenvoServer {

inline std::string AddressText(const boost::asio::ip::address& address) {
    if (address.is_v6()) {
        const auto v6 = address.to_v6();
        if (v6.is_v4_mapped())
            return boost::asio::ip::make_address_v4(boost::asio::ip::v4_mapped, v6).to_string();
    }
    return address.to_string();
}

}  // namespace BrenvoServer
