/*
 * Brings addresses of both families into one 16-byte form, so that a single bit comparison serves
 * IPv4 and IPv6. Parse refuses the whole list at the first bad entry, and Contains converts its
 * argument the same way before trying the ranges in turn.
 */
#include "server/web/AddressRanges.h"

#include <boost/asio/ip/address.hpp>
#include <utility>

namespace BrenvoServer {

namespace {

std::optional<std::array<unsigned char, 16>> ToBytes(const std::string& text, bool& isV4) {
    boost::system::error_code ec;
    const auto address = boost::asio::ip::make_address(text, ec);
    if (ec) return std::nullopt;
    isV4 = address.is_v4();
    const auto v6 = address.is_v4()
                        ? boost::asio::ip::make_address_v6(boost::asio::ip::v4_mapped, address.to_v4())
                        : address.to_v6();
    // Text already written in mapped form counts as IPv4 too, so its prefix is limited to 32.
    if (v6.is_v4_mapped()) isV4 = true;
    return v6.to_bytes();
}

}  // namespace

std::optional<AddressRanges> AddressRanges::Parse(const std::vector<std::string>& ranges) {
    AddressRanges out;
    for (const std::string& text : ranges) {
        const size_t slash = text.find('/');
        bool isV4 = false;
        const auto bytes = ToBytes(text.substr(0, slash), isV4);
        if (!bytes) return std::nullopt;
        int prefix = isV4 ? 32 : 128;
        if (slash != std::string::npos) {
            const std::string bits = text.substr(slash + 1);
            // Three digits at most keep stoi from overflowing, and signs and spaces are refused.
            if (bits.empty() || bits.size() > 3 || bits.find_first_not_of("0123456789") != std::string::npos)
                return std::nullopt;
            prefix = std::stoi(bits);
            if (prefix > (isV4 ? 32 : 128)) return std::nullopt;
        }
        out.ranges_.push_back({*bytes, isV4 ? prefix + 96 : prefix});
    }
    return out;
}

bool AddressRanges::Contains(const std::string& address) const {
    bool isV4 = false;
    const auto bytes = ToBytes(address, isV4);
    if (!bytes) return false;
    for (const Range& range : ranges_) {
        bool match = true;
        for (int bit = 0; bit < range.prefixBits && match; ++bit) {
            // Bits run from the highest down: bit 9 is mask 0x40 of byte 1.
            const int byte = bit / 8, mask = 0x80 >> (bit % 8);
            match = ((*bytes)[byte] & mask) == (range.bytes[byte] & mask);
        }
        if (match) return true;
    }
    return false;
}

}  // namespace BrenvoServer
