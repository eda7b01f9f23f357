#pragma once
// Local handlers for the reflective form of micro-service calls (CallFunctionAsReflection), registered
// explicitly at start-up. A handler is a member function taking (success) or (success, result); it is
// called on a fresh instance of its type.

#include <cstddef>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "rtc/Models/JsonValue.h"

namespace BrenvoRtc {

// The mark of a handler. An empty FunctionName stands for the handler's own name.
struct BrenvoMicroServiceFunction {
    BrenvoMicroServiceFunction(std::string functionName = {}, std::string microServiceName = {},
                               std::string moduleName = {})
        : FunctionName(std::move(functionName)),
          MicroServiceName(std::move(microServiceName)),
          ModuleName(std::move(moduleName)) {}

    std::string FunctionName;
    std::string MicroServiceName;
    std::string ModuleName;
};

class MicroServiceFunctionRegistry {
public:
    struct Entry {
        BrenvoMicroServiceFunction mark;
        std::string typeName;      // the type the handler belongs to
        std::string functionName;  // the handler's own name
        int argumentCount = 1;     // 1: (success), 2: (success, result)
        std::function<void(bool, const BrenvoRTC::Models::JsonValue&)> invoke;

        // The name a call is matched against.
        const std::string& CallName() const {
            return mark.FunctionName.empty() ? functionName : mark.FunctionName;
        }
    };
    using Handle = size_t;

    // The process's registry, the one CallFunctionAsReflection searches.
    static MicroServiceFunctionRegistry& Default();

    template <typename T>
    Handle Register(BrenvoMicroServiceFunction mark, std::string typeName, std::string functionName,
                    void (T::*handler)(bool)) {
        return Add({std::move(mark), std::move(typeName), std::move(functionName), 1,
                    [handler](bool success, const BrenvoRTC::Models::JsonValue&) {
                        T instance{};
                        (instance.*handler)(success);
                    }});
    }
    template <typename T, typename R>
    requires std::is_convertible_v<const BrenvoRTC::Models::JsonValue&, R> Handle
    Register(BrenvoMicroServiceFunction mark, std::string typeName, std::string functionName,
             void (T::*handler)(bool, R)) {
        return Add({std::move(mark), std::move(typeName), std::move(functionName), 2,
                    [handler](bool success, const BrenvoRTC::Models::JsonValue& result) {
                        T instance{};
                        (instance.*handler)(success, result);
                    }});
    }
    void Unregister(Handle handle);

    // Every marked function, in registration order.
    std::vector<Entry> AllFunctions() const;
    // The mark of one function, or nothing when it is not registered.
    std::optional<BrenvoMicroServiceFunction> MarkOf(std::string_view typeName,
                                                     std::string_view functionName) const;
    // The first handler, in registration order, whose call name equals `functionName` exactly. The mark's
    // service and module names play no part.
    std::optional<Entry> Find(std::string_view functionName) const;

private:
    Handle Add(Entry entry);
    mutable std::mutex mutex_;
    std::vector<std::pair<Handle, Entry>> entries_;
    Handle next_ = 0;
};

}  // namespace BrenvoRtc
