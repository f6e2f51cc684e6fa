#pragma once
// SDL 2, loaded the first time the sound system needs it: only where no sound server answers or
// SDL_AUDIODRIVER names one of SDL's own drivers, so that the usual path never maps it nor the
// dozen libraries it brings. SDL's headers give the types only; the functions come from the
// library found at run time.

#include <SDL.h>

// The few SDL functions the program calls.
struct TSdlLibrary {
    decltype(&SDL_InitSubSystem) InitSubSystem = nullptr;
    decltype(&SDL_QuitSubSystem) QuitSubSystem = nullptr;
    decltype(&SDL_SetHint) SetHint = nullptr;
    decltype(&SDL_OpenAudioDevice) OpenAudioDevice = nullptr;
    decltype(&SDL_PauseAudioDevice) PauseAudioDevice = nullptr;
    decltype(&SDL_CloseAudioDevice) CloseAudioDevice = nullptr;
    decltype(&SDL_TLSCleanup) TLSCleanup = nullptr;
};

// The library's name as the system installs it (the package libsdl2-2.0-0).
inline constexpr const char* SdlLibraryName = "libSDL2-2.0.so.0";

// SDL, loaded by the first call (from any thread) and kept for the rest of the run; null where it
// is not installed or lacks one of the functions (older than 2.0.16).
const TSdlLibrary* SdlLibrary();
