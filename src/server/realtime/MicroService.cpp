/*
 * Keeps the table of callable functions, keyed by service, module and function together, with a
 * count per service that lets a failed lookup tell an unknown service from an unknown function.
 * One mutex guards both maps: exclusive to register, shared to look up.
 */
#include "server/realtime/MicroService.h"

#include <mutex>

namespace BrenvoServer {

void MicroServiceRegistry::Register(const std::string& service, const std::string& module,
                                    const std::string& function, const std::string& callerParam,
                                    MicroServiceHandler handler, MicroServiceRoute route,
                                    MicroServiceRuns runs) {
    if (service.empty() || module.empty() || function.empty())
        throw std::invalid_argument("micro-service names must not be empty");
    if (!handler) throw std::invalid_argument("micro-service handler missing for " + function);
    auto entry = std::make_shared<const MicroServiceFunction>(
        MicroServiceFunction{callerParam, std::move(handler), std::move(route), runs});
    std::unique_lock lock(mutex_);
    // emplace leaves an existing entry alone, and the throw comes before the count is raised, so a
    // refused duplicate changes neither map.
    if (!functions_.emplace(Key{service, module, function}, std::move(entry)).second)
        throw std::invalid_argument("micro-service function registered twice: " + service + "/" + module +
                                    "/" + function);
    ++serviceCounts_[service];
}

std::shared_ptr<const MicroServiceFunction> MicroServiceRegistry::Find(const std::string& service,
                                                                       const std::string& module,
                                                                       const std::string& function,
                                                                       ApiResponseCode& missing) const {
    std::shared_lock lock(mutex_);
    const auto it = functions_.find(Key{service, module, function});
    // The shared_ptr keeps the entry usable after the lock is released; `missing` is left
    // untouched on this path.
    if (it != functions_.end()) return it->second;
    // With only main/a/b registered, main/a/c gives MicroServiceFunctionNotFound and other/a/b
    // gives MicroServiceNotFound.
    missing = serviceCounts_.count(service) ? ApiResponseCode::MicroServiceFunctionNotFound
                                            : ApiResponseCode::MicroServiceNotFound;
    return nullptr;
}

}  // namespace BrenvoServer
