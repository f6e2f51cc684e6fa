/*
 * Opens SDL with dlopen and fills a table of its functions, handing the table out only when
 * complete.
 */
#include "platform/sound/SdlLibrary.h"

#include "platform/core/Library.h"

#include <dlfcn.h>

namespace {

const TSdlLibrary* Load() {
    // Never unloaded: SDL's threads and its hints live as long as the program.
    void* library = dlopen(SdlLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    static TSdlLibrary sdl;
    // The chain stops at the first symbol not found, and the half-filled table then stays in here.
    const bool found = FindSymbol(library, "SDL_InitSubSystem", sdl.InitSubSystem) &&
                       FindSymbol(library, "SDL_QuitSubSystem", sdl.QuitSubSystem) &&
                       FindSymbol(library, "SDL_SetHint", sdl.SetHint) &&
                       FindSymbol(library, "SDL_OpenAudioDevice", sdl.OpenAudioDevice) &&
                       FindSymbol(library, "SDL_PauseAudioDevice", sdl.PauseAudioDevice) &&
                       FindSymbol(library, "SDL_CloseAudioDevice", sdl.CloseAudioDevice) &&
                       FindSymbol(library, "SDL_TLSCleanup", sdl.TLSCleanup);
    return found ? &sdl : nullptr;
}

} // namespace

const TSdlLibrary* SdlLibrary() {
    // A static local is initialised once, even when threads race here; a failed load is remembered
    // too, not retried.
    static const TSdlLibrary* const sdl = Load();
    return sdl;
}
