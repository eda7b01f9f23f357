#pragma once
// For LLVMFuzzerInitialize: started without a corpus (as fuzz/run.sh does), libFuzzer gets the target's
// seed files through -seed_inputs=, so they are read but never written.
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

inline void AddSeedInputs(int* argc, char*** argv, const char* seedDir) {
    for (int i = 1; i < *argc; ++i)
        if ((*argv)[i][0] != '-' || std::strncmp((*argv)[i], "-seed_inputs=", 13) == 0) return;
    static std::string seeds = "-seed_inputs=";
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(seedDir, ec)) {
        if (seeds.back() != '=') seeds += ',';
        seeds += entry.path().string();
    }
    if (seeds.back() == '=') return;
    static std::vector<char*> args;
    args.assign(*argv, *argv + *argc);
    args.push_back(seeds.data());
    args.push_back(nullptr);
    *argc += 1;
    *argv = args.data();
}
