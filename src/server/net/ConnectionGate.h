#pragma once
// Counts a listener's open connections, in total and per peer address, and admits a new one only below
// both caps, so one address cannot take every descriptor of the process. A ticket holds the place of
// one admitted connection and gives it back when destroyed; tickets may outlive the gate.

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace BrenvoServer {

class ConnectionGate {
    struct Counts {
        std::mutex mutex;
        size_t maxTotal = 0;
        size_t maxPerAddress = 0;
        size_t total = 0;
        std::unordered_map<std::string, size_t> perAddress;
    };

public:
    class Ticket {
    public:
        Ticket(Ticket&& other) noexcept
            : counts_(std::move(other.counts_)), address_(std::move(other.address_)) {}
        Ticket& operator=(Ticket&&) = delete;
        Ticket(const Ticket&) = delete;
        ~Ticket() {
            if (!counts_) return;
            std::lock_guard lock(counts_->mutex);
            --counts_->total;
            const auto it = counts_->perAddress.find(address_);
            if (it != counts_->perAddress.end() && --it->second == 0) counts_->perAddress.erase(it);
        }

    private:
        friend class ConnectionGate;
        Ticket(std::shared_ptr<Counts> counts, std::string address)
            : counts_(std::move(counts)), address_(std::move(address)) {}
        std::shared_ptr<Counts> counts_;
        std::string address_;
    };

    // A cap of 0 admits nothing.
    ConnectionGate(size_t maxTotal, size_t maxPerAddress) : counts_(std::make_shared<Counts>()) {
        counts_->maxTotal = maxTotal;
        counts_->maxPerAddress = maxPerAddress;
    }

    // A ticket, or nothing when the listener or that address is at its cap. `overTotal` lets the total
    // pass its cap by that much (for a connection admitted in place of one being closed).
    std::optional<Ticket> Admit(const std::string& address, size_t overTotal = 0) {
        std::lock_guard lock(counts_->mutex);
        if (counts_->total >= counts_->maxTotal + overTotal) return std::nullopt;
        size_t& mine = counts_->perAddress[address];
        if (mine >= counts_->maxPerAddress) {
            if (mine == 0) counts_->perAddress.erase(address);
            return std::nullopt;
        }
        ++mine;
        ++counts_->total;
        return Ticket(counts_, address);
    }

    // Whether `address` holds its cap of connections.
    bool AddressFull(const std::string& address) const {
        std::lock_guard lock(counts_->mutex);
        const auto it = counts_->perAddress.find(address);
        return it != counts_->perAddress.end() && it->second >= counts_->maxPerAddress;
    }

    size_t Count() const {
        std::lock_guard lock(counts_->mutex);
        return counts_->total;
    }

private:
    std::shared_ptr<Counts> counts_;
};

}  // namespace BrenvoServer
