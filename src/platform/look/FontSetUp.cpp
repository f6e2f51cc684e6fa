#include "platform/look/FontSetUp.h"

#include <fontconfig/fontconfig.h>

#include <system_error>

TFontSetUp::TFontSetUp() {
    try {
        worker_ = std::thread([] { FcInit(); });
    } catch (const std::system_error&) {
        // No thread: the set-up comes with the first font, as it would without this.
    }
}

void TFontSetUp::Wait() {
    if (worker_.joinable()) {
        worker_.join();
    }
}
