#pragma once
// A checker of the Prometheus text exposition format (0.0.4) as a scraper reads it: every sample's
// family declared by HELP and TYPE before it, a family's samples together, counters ending in _total,
// no series twice, and each histogram's buckets cumulative, in rising order, ending with le="+Inf" equal
// to its _count, with a _sum.

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace BrenvoServer::Testing {

struct Exposition {
    std::vector<std::string> problems;     // empty: the text is valid
    std::map<std::string, double> series;  // "name{labels as written}" (or "name") -> value

    std::optional<double> Value(const std::string& series) const;
    std::string Problems() const;  // one per line
};

Exposition ParseExposition(const std::string& text);

}  // namespace BrenvoServer::Testing
