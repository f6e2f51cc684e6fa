#include "platform/sound/SdlLibrary.h"

#include <dlfcn.h>

namespace {

template <class TFunction> bool Find(void* library, const char* name, TFunction& function) {
    function = reinterpret_cast<TFunction>(dlsym(library, name));
    return function != nullptr;
}

const TSdlLibrary* Load() {
    // Never unloaded: SDL's threads and its hints live as long as the program.
    void* library = dlopen(SdlLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    static TSdlLibrary sdl;
    const bool found = Find(library, "SDL_InitSubSystem", sdl.InitSubSystem) &&
                       Find(library, "SDL_QuitSubSystem", sdl.QuitSubSystem) &&
                       Find(library, "SDL_SetHint", sdl.SetHint) &&
                       Find(library, "SDL_OpenAudioDevice", sdl.OpenAudioDevice) &&
                       Find(library, "SDL_PauseAudioDevice", sdl.PauseAudioDevice) &&
                       Find(library, "SDL_CloseAudioDevice", sdl.CloseAudioDevice) &&
                       Find(library, "SDL_TLSCleanup", sdl.TLSCleanup);
    return found ? &sdl : nullptr;
}

} // namespace

const TSdlLibrary* SdlLibrary() {
    static const TSdlLibrary* const sdl = Load();
    return sdl;
}
