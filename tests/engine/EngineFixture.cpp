/*
 * Gives each engine test its own folders on disk and a clean set of engine globals. The
 * constructor points the engine at the new folders before it reloads the preferences, sprites and
 * templates, and builds the runtime last.
 */
#include "EngineFixture.h"

#include <fstream>
#include <random>

#include "engine/Dispatcher.h"
#include "engine/Paths.h"
#include "engine/Prefs.h"
#include "engine/Sprites.h"
#include "engine/Template.h"

namespace EngineTest {

TempDir::TempDir() {
    std::random_device r;
    path_ = (std::filesystem::temp_directory_path() /
             ("brenvo-test-" + std::to_string(r()) + std::to_string(r())))
                .string();
    std::filesystem::create_directories(path_);
}

TempDir::~TempDir() {
    // The error_code overload reports failure without throwing, which matters inside a destructor.
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
}

void TempDir::Write(const std::string& relative, const std::string& content) const {
    const std::filesystem::path p = std::filesystem::path(path_) / relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

EngineFixture::EngineFixture() {
    Engine::Log::SetStderrEnabled(false);
    Engine::Paths::SetPersistentDataPath(data.path());
    Engine::Paths::SetAssetsPath(assets.path());
    Engine::Prefs::Reload();
    Engine::Sprites::Reload();
    Engine::Template::ReloadShared();
    Engine::Dispatcher::Main().Clear();
    runtime = std::make_unique<Engine::Runtime>();
}

EngineFixture::~EngineFixture() {
    // The runtime goes while both folders still exist, since members are destroyed after this
    // body. Clearing the dispatcher next also drops calls queued during that teardown.
    runtime.reset();
    Engine::Dispatcher::Main().Clear();
    Engine::Prefs::Reload();
}

}  // namespace EngineTest
