// brenvo-soundgen: writes the game's sound clips as WAV files into a folder.

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>

#include "tools/soundgen/Clips.h"

int main(int argc, char** argv) {
    CLI::App app{"Synthesises the game's music loops and sound effects as WAV files."};
    std::string outDir;
    app.add_option("OUT_DIR", outDir, "folder for the .wav files (created when missing)")->required();
    CLI11_PARSE(app, argc, argv);

    // With an error code the call reports failure instead of throwing, and a folder that already
    // exists is no error.
    std::error_code ec;
    std::filesystem::create_directories(outDir, ec);
    if (ec) {
        std::fprintf(stderr, "cannot create %s: %s\n", outDir.c_str(), ec.message().c_str());
        return 1;
    }
    // Clips are made and written one at a time; the first that fails ends the run with 1, and
    // those already written stay in the folder.
    for (const SoundGen::ClipRecipe& clip : SoundGen::AllClips()) {
        const std::string path = outDir + "/" + clip.name + ".wav";
        if (!SoundGen::WriteWav(path, clip.make())) {
            std::fprintf(stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
