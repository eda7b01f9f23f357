/*
 * Registers a global test environment that starts SDL before the first test and shuts it down
 * after the last, and builds the paths of pictures that tests write.
 */
#include "SdlTestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "engine/Log.h"
#include "engine/Paths.h"
#include "render/SdlRuntime.h"

namespace RenderTest {
namespace {

class Environment : public testing::Environment {
public:
    void SetUp() override {
        // SDL reads these variables when its subsystems start, so they are set before SdlRuntime
        // is made.
        setenv("SDL_VIDEODRIVER", "offscreen", 1);
        setenv("SDL_AUDIODRIVER", "dummy", 1);
        Engine::Paths::SetAssetsPath(BRENVO_BUILD_ASSETS_DIR);
        runtime_ = std::make_unique<Render::SdlRuntime>(Render::SdlRuntime::Video);
        ASSERT_TRUE(runtime_->Ok());
    }
    void TearDown() override { runtime_.reset(); }

private:
    std::unique_ptr<Render::SdlRuntime> runtime_;
};

[[maybe_unused]] testing::Environment* const environment = testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

std::string OutputPath(const std::string& name) {
    return std::string(BRENVO_RENDER_TEST_OUTPUT_DIR) + "/" + name;
}

}  // namespace RenderTest
