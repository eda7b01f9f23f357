// Arbitrary text as server.json: either a readable refusal or settings that write out and read back
// the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "FuzzSeeds.h"
#include "server/web/ServerConfig.h"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    AddSeedInputs(argc, argv, BRENVO_CORPUS_DIR);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using BrenvoServer::ServerConfig;
    ServerConfig config;
    try {
        config = ServerConfig::FromJsonText(std::string(reinterpret_cast<const char*>(data), size));
    } catch (const std::runtime_error&) {
        return 0;
    }
    const std::string written = config.ToJsonText();
    if (ServerConfig::FromJsonText(written).ToJsonText() != written) std::abort();
    return 0;
}
