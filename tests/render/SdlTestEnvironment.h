#pragma once
// Every render test runs without a display or sound card: the offscreen video driver and the dummy audio
// driver, with fonts and images initialised once for the whole run.

#include <string>

namespace RenderTest {

// Where tests write pictures for people to look at (inside the build folder).
std::string OutputPath(const std::string& name);

}  // namespace RenderTest
