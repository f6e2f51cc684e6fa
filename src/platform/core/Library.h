#pragma once

// Libraries loaded with dlopen where their path is taken (SDL, libwayland-client).

#include <dlfcn.h>

// Points `symbol` at `name` in `library` (what dlopen returned); false where the library lacks it.
template <class TSymbol> bool FindSymbol(void* library, const char* name, TSymbol& symbol) {
    symbol = reinterpret_cast<TSymbol>(dlsym(library, name));
    return symbol != nullptr;
}
