/*
 * Counts samples in fixed-width buckets and reads quantiles back by walking the running sum. Add
 * records single values, while Merge and MergeMax together take in another histogram; without
 * MergeMax the quantiles would be capped at too low a maximum.
 */
#pragma once
// Round trips in 10 µs buckets up to 2 s, with the largest value kept exactly.

#include <algorithm>
#include <cstdint>
#include <vector>

namespace Loadgen {

class Histogram {
public:
    static constexpr int64_t BucketMicros = 10;
    static constexpr size_t Buckets = 200000;

    // The extra last slot collects everything from 2,000,000 µs upwards.
    Histogram() : counts_(Buckets + 1, 0) {}

    void Add(int64_t micros) {
        // 57 µs lands in bucket 5; negative values count in bucket 0.
        const size_t bucket =
            std::min<size_t>(static_cast<size_t>(std::max<int64_t>(micros, 0) / BucketMicros), Buckets);
        ++counts_[bucket];
        ++total_;
        max_ = std::max(max_, micros);
    }
    void Merge(size_t bucket, uint64_t count) {
        if (bucket > Buckets) bucket = Buckets;
        counts_[bucket] += count;
        total_ += count;
    }
    void MergeMax(int64_t micros) { max_ = std::max(max_, micros); }
    void Clear() {
        std::fill(counts_.begin(), counts_.end(), 0);
        total_ = 0;
        max_ = 0;
    }

    uint64_t Total() const { return total_; }
    int64_t MaxMicros() const { return max_; }
    // The upper edge of the bucket holding the q-quantile, in microseconds.
    int64_t QuantileMicros(double q) const {
        if (total_ == 0) return 0;
        // Ranks start at 1: with 4 samples, q = 0.5 gives rank 2 and q = 1 gives rank 4.
        const auto rank = static_cast<uint64_t>(q * static_cast<double>(total_ - 1)) + 1;
        uint64_t seen = 0;
        for (size_t i = 0; i < counts_.size(); ++i) {
            seen += counts_[i];
            // The cap keeps a lone 57 µs sample from being reported as 60.
            if (seen >= rank) return std::min<int64_t>(static_cast<int64_t>(i + 1) * BucketMicros, max_);
        }
        return max_;
    }
    const std::vector<uint64_t>& Counts() const { return counts_; }

private:
    std::vector<uint64_t> counts_;
    uint64_t total_ = 0;
    int64_t max_ = 0;
};

}  // namespace Loadgen
