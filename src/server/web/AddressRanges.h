#pragma once
// A set of IPv4/IPv6 address ranges in CIDR form ("10.0.0.0/8", "2001:db8::/32", or one address).
// IPv4 addresses seen as IPv4-mapped IPv6 match the IPv4 ranges.

#include <array>
#include <optional>
#include <string>
#include <vector>

namespace BrenvoServer {

class AddressRanges {
public:
    static std::optional<AddressRanges> Parse(const std::vector<std::string>& ranges);
    bool Contains(const std::string& address) const;
    bool Empty() const { return ranges_.empty(); }

private:
    struct Range {
        std::array<unsigned char, 16> bytes{};  // IPv4 kept as IPv4-mapped IPv6
        int prefixBits = 0;                     // over the 128-bit form
    };
    std::vector<Range> ranges_;
};

}  // namespace BrenvoServer
