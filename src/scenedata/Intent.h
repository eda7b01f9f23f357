#pragma once
// Parameters that travel with a scene change: a string-keyed map of any values.

#include <any>
#include <map>
#include <string>

namespace DataHolder {

class Intent {
public:
    // Sets the value, replacing an earlier one under the same key. Keys are compared exactly.
    void AddData(const std::string& key, std::any val) { _holder[key] = std::move(val); }
    // The value, or an empty std::any when the key is absent.
    std::any GetData(const std::string& key) const {
        auto it = _holder.find(key);
        return it == _holder.end() ? std::any{} : it->second;
    }
    const std::map<std::string, std::any>& Values() const { return _holder; }

private:
    std::map<std::string, std::any> _holder;
};

}  // namespace DataHolder
