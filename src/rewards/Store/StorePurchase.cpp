/*
 * Buys store items through several separate service requests and bridges the gaps between them
 * with an encrypted local list of paid items. Buy first retries what is waiting, then checks
 * ownership and balance, lists the item as paid, charges, writes it to the owned list and takes it
 * off the local list. RecordPaid runs the last two steps alone for items left over from earlier.
 */
#include "rewards/Store/StorePurchase.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "api/ApiRequests/UserApiRequests.h"
#include "campaign/MetaLists.h"
#include "engine/Log.h"
#include "settings/EncyptionPrefs.h"

namespace Brenvo::Controllers {

namespace {

using ApiRequests::UserApiRequests;
using Library::EncyptionPrefs;
using Json = nlohmann::json;

// A paid item: whose it is (the account id, 0 when unknown), which list and which name.
struct PaidItem {
    int64_t user = 0;
    std::string key;
    std::string name;
};

std::vector<PaidItem> ReadPaid() {
    std::vector<PaidItem> out;
    const std::optional<std::string> text = EncyptionPrefs::GetEncryptedData(StorePurchase::PaidKey);
    if (!text) return out;
    // Exceptions are off, so malformed text gives a discarded value, which fails the array test
    // below like any other wrong document.
    const Json doc = Json::parse(*text, nullptr, false);
    if (!doc.is_array()) {
        Engine::Log::Error("[StorePurchase] the list of paid items cannot be read");
        return out;
    }
    // Entries without a key or a name are skipped, and the next WritePaid drops them from the
    // setting, because it stores just what was read here.
    for (const Json& e : doc)
        if (e.is_object() && e.value("key", "") != "" && e.value("name", "") != "")
            out.push_back({e.value("user", int64_t{0}), e.value("key", ""), e.value("name", "")});
    return out;
}

void WritePaid(const std::vector<PaidItem>& items) {
    Json doc = Json::array();
    for (const PaidItem& i : items) doc.push_back({{"user", i.user}, {"key", i.key}, {"name", i.name}});
    EncyptionPrefs::SetEncryptedData(StorePurchase::PaidKey, doc.dump());
}

bool SameItem(const PaidItem& a, const PaidItem& b) {
    return a.user == b.user && a.key == b.key && a.name == b.name;
}

// Reads the list afresh instead of taking the caller's copy, so entries added while a request was
// awaited are kept.
void RemovePaid(const PaidItem& item) {
    std::vector<PaidItem> items = ReadPaid();
    std::erase_if(items, [&](const PaidItem& i) { return SameItem(i, item); });
    WritePaid(items);
}

// The owned list at the service; empty when it cannot be read.
Engine::Task<std::optional<std::vector<std::string>>> ReadOwned(std::string key) {
    const std::optional<std::string> text = co_await UserApiRequests::GetUserMeta(key);
    if (!text) co_return std::nullopt;
    try {
        co_return MetaListFromJson(*text, key);
    } catch (const std::exception& e) {
        Engine::Log::Warning(std::string("[StorePurchase] ") + e.what());
        co_return std::nullopt;
    }
}

// Appends the item to its owned list unless it is there. True when the list holds it afterwards.
Engine::Task<bool> Record(PaidItem item) {
    std::optional<std::vector<std::string>> owned = co_await ReadOwned(item.key);
    // A failed read must not pass for an empty list: the write below sends the whole list and
    // would replace the items already owned.
    if (!owned) co_return false;
    // This makes a retry harmless: if an earlier write arrived but its reply was lost, the item is
    // found and not added twice.
    if (std::find(owned->begin(), owned->end(), item.name) != owned->end()) co_return true;
    owned->push_back(item.name);
    co_return co_await UserApiRequests::EditMetaData(item.key, MetaListToJson(*owned));
}

// An unknown id (0) on either side counts as a match. An item of account 7 is left alone while
// account 9 is signed in, and is tried again once 7 is back.
bool Mine(const PaidItem& item) {
    const int64_t me = UserApiRequests::MyId();
    return item.user == 0 || me == 0 || item.user == me;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> StorePurchase::Paid() {
    std::vector<std::pair<std::string, std::string>> out;
    for (const PaidItem& i : ReadPaid()) out.emplace_back(i.key, i.name);
    return out;
}

Engine::Task<bool> StorePurchase::RecordPaid() {
    bool all = true;
    // The loop runs over a snapshot, so RemovePaid can rewrite the stored list meanwhile. Items of
    // other accounts are skipped and do not make the result false.
    for (const PaidItem& item : ReadPaid()) {
        if (!Mine(item)) continue;
        if (co_await Record(item)) {
            RemovePaid(item);
            Engine::Log::Info("[StorePurchase] recorded the paid item " + item.name + " in " + item.key);
        } else {
            all = false;
        }
    }
    co_return all;
}

Engine::Task<PurchaseResult> StorePurchase::Buy(PurchaseOrder order) {
    // The result is not needed: an older item that still cannot be written does not block this
    // purchase, and the waiting check below covers a repeat of the same item.
    co_await RecordPaid();
    const PaidItem item{UserApiRequests::MyId(), order.metaKey, order.name};

    const std::optional<std::vector<std::string>> owned = co_await ReadOwned(order.metaKey);
    if (!owned) co_return PurchaseResult::Unavailable;
    const std::vector<PaidItem> paid = ReadPaid();
    const bool waiting =
        std::any_of(paid.begin(), paid.end(), [&](const PaidItem& p) { return SameItem(p, item); });
    if (waiting || std::find(owned->begin(), owned->end(), order.name) != owned->end())
        co_return PurchaseResult::AlreadyOwned;

    const std::optional<Models::User> user = co_await UserApiRequests::GetUserInfo(false);
    if (!user) co_return PurchaseResult::Unavailable;
    // With a price of 100, a balance of 100 is enough when equalIsEnough is set and refused when
    // it is not.
    const bool enough = order.equalIsEnough ? user->Coin >= order.price : user->Coin > order.price;
    if (!enough) co_return PurchaseResult::NotEnoughCoins;

    if (order.price > 0) {
        // Listed as paid before the charge goes out, so that a run that ends between the two requests
        // still gets the item on its next start; a refused charge takes it off again.
        std::vector<PaidItem> withThis = paid;
        withThis.push_back(item);
        WritePaid(withThis);
        if (BeforeCharge) BeforeCharge();
        // The ledger takes a signed change, so a price of 50 goes out as -50.
        if (!co_await UserApiRequests::EditCoin(order.reason, -order.price)) {
            RemovePaid(item);
            co_return PurchaseResult::Refused;
        }
        if (AfterCharge) AfterCharge();
    }
    if (co_await Record(item)) {
        RemovePaid(item);
        co_return PurchaseResult::Bought;
    }
    // A free item was never put on the paid list, so nothing would retry it; the caller gets
    // Unavailable and not Paid.
    if (order.price <= 0) co_return PurchaseResult::Unavailable;
    Engine::Log::Warning("[StorePurchase] " + order.name + " is paid and will be recorded on the next try");
    co_return PurchaseResult::Paid;
}

}  // namespace Brenvo::Controllers
