#pragma once
// The straightforward reading of the stream framing: append the chunk to the pending text, then cut the
// whole pending text at every "<eof>" again. Quadratic when one large packet arrives in many chunks;
// kept as the baseline of the benchmark and as the reference the fuzz target and tests compare with.

#include <string>
#include <string_view>
#include <vector>

namespace RtcBaseline {

struct NaiveSplitter {
    std::string pending;

    // Complete pieces of this chunk, in order; a chunk that is exactly "ping" changes nothing.
    std::vector<std::string> Feed(std::string_view chunk) {
        std::vector<std::string> complete;
        if (chunk.empty() || chunk == "ping") return complete;
        pending += chunk;
        std::vector<std::string> pieces;
        size_t start = 0;
        for (size_t at; (at = pending.find("<eof>", start)) != std::string::npos; start = at + 5)
            if (at > start) pieces.push_back(pending.substr(start, at - start));
        if (start < pending.size()) pieces.push_back(pending.substr(start));
        const bool endsWithTerminator =
            pending.size() >= 5 && pending.compare(pending.size() - 5, 5, "<eof>") == 0;
        if (endsWithTerminator) {
            pending.clear();
            return pieces;
        }
        pending = pieces.empty() ? std::string() : pieces.back();
        if (!pieces.empty()) pieces.pop_back();
        return pieces;
    }
};

}  // namespace RtcBaseline
