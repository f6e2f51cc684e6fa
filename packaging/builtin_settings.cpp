// Writes the settings file with the built-in times, as the program writes it, for the package.
//   zovudaz_builtin_settings FILE

#include "engine/Settings.h"

#include <cstdio>
#include <fstream>
#include <string>

int main(int argc, char* argv[]) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zovudaz_builtin_settings FILE\n");
        return 2;
    }
    const std::string bytes = BuiltInSettingsBytes();
    std::ofstream out(argv[1], std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    out.close();
    if (!out) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
