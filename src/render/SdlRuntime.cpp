/*
 * Starts SDL's core, then the requested subsystems, then fonts and images, and notes which
 * succeeded so that the destructor gives back only those. A failed subsystem does not stop the
 * font start, so Ok() can be false while fonts are up.
 */
#include "render/SdlRuntime.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <string>

#include "engine/Log.h"

namespace Render {

SdlRuntime::SdlRuntime(unsigned parts) {
    SDL_SetMainReady();
    if (SDL_WasInit(0) == 0 && SDL_Init(0) != 0) {
        Engine::Log::Error(std::string("[Render] SDL_Init: ") + SDL_GetError());
        ok_ = false;
        return;
    }
    Uint32 wanted = 0;
    if (parts & Video) wanted |= SDL_INIT_VIDEO | SDL_INIT_EVENTS;
    if (parts & Audio) wanted |= SDL_INIT_AUDIO;
    if (wanted != 0) {
        if (SDL_InitSubSystem(wanted) == 0) {
            subsystems_ = wanted;
        } else {
            Engine::Log::Warning(std::string("[Render] SDL_InitSubSystem: ") + SDL_GetError());
            ok_ = false;
        }
    }
    if (TTF_Init() == 0) {
        ttf_ = true;
    } else {
        Engine::Log::Error(std::string("[Render] TTF_Init: ") + TTF_GetError());
        ok_ = false;
    }
    // PNG is linked in; SVG needs no initialisation.
    IMG_Init(IMG_INIT_PNG);
}

SdlRuntime::~SdlRuntime() {
    if (ttf_) TTF_Quit();
    // SDL counts subsystem starts, so this gives back one start and leaves video or audio running
    // for another holder.
    if (subsystems_ != 0) SDL_QuitSubSystem(subsystems_);
}

}  // namespace Render
