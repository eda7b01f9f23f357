#pragma once
// A fresh runtime on a virtual clock, a temporary data folder and assets folder, and a log capture.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/Log.h"
#include "engine/Runtime.h"

namespace EngineTest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    void Write(const std::string& relative, const std::string& content) const;

private:
    std::string path_;
};

class EngineFixture : public ::testing::Test {
protected:
    EngineFixture();
    ~EngineFixture() override;

    TempDir data;
    TempDir assets;
    Engine::LogCapture log;
    std::unique_ptr<Engine::Runtime> runtime;
};

}  // namespace EngineTest
