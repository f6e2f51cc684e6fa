#include "platform/desktop/WaylandLibrary.h"

#include "platform/core/Library.h"

#include <dlfcn.h>

// The core protocol's interfaces that the xdg-activation protocol's generated code names (as the
// types of its requests' arguments), under names of the program's own: the build compiles that
// code with wl_seat_interface and wl_surface_interface renamed to these, so that no link names
// the library. They are copied from the library's own when it is loaded, which is before any
// object of that protocol is made (the activation needs Qt's Wayland connection, and the library
// is loaded by then).
extern "C" {
extern wl_interface zovudaz_wl_seat_interface;
extern wl_interface zovudaz_wl_surface_interface;
wl_interface zovudaz_wl_seat_interface{};
wl_interface zovudaz_wl_surface_interface{};
}

namespace {

const TWaylandLibrary* Load() {
    // Never unloaded: Qt's Wayland plug-in uses the same library, and the start's watch may
    // still hold the check's connection.
    void* library = dlopen(WaylandLibraryName, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        return nullptr;
    }
    static TWaylandLibrary wayland;
    const wl_interface* surface = nullptr;
    const bool found =
        FindSymbol(library, "wl_display_connect_to_fd", wayland.DisplayConnectToFd) &&
        FindSymbol(library, "wl_display_disconnect", wayland.DisplayDisconnect) &&
        FindSymbol(library, "wl_display_get_fd", wayland.DisplayGetFd) &&
        FindSymbol(library, "wl_display_flush", wayland.DisplayFlush) &&
        FindSymbol(library, "wl_display_prepare_read", wayland.DisplayPrepareRead) &&
        FindSymbol(library, "wl_display_read_events", wayland.DisplayReadEvents) &&
        FindSymbol(library, "wl_display_dispatch_pending", wayland.DisplayDispatchPending) &&
        FindSymbol(library, "wl_display_get_error", wayland.DisplayGetError) &&
        FindSymbol(library, "wl_log_set_handler_client", wayland.LogSetHandlerClient) &&
        FindSymbol(library, "wl_proxy_marshal_flags", wayland.ProxyMarshalFlags) &&
        FindSymbol(library, "wl_proxy_add_listener", wayland.ProxyAddListener) &&
        FindSymbol(library, "wl_proxy_destroy", wayland.ProxyDestroy) &&
        FindSymbol(library, "wl_proxy_get_version", wayland.ProxyGetVersion) &&
        FindSymbol(library, "wl_registry_interface", wayland.RegistryInterface) &&
        FindSymbol(library, "wl_callback_interface", wayland.CallbackInterface) &&
        FindSymbol(library, "wl_seat_interface", wayland.SeatInterface) &&
        FindSymbol(library, "wl_surface_interface", surface);
    if (!found) {
        return nullptr;
    }
    zovudaz_wl_seat_interface = *wayland.SeatInterface;
    zovudaz_wl_surface_interface = *surface;
    return &wayland;
}

} // namespace

const TWaylandLibrary* WaylandLibrary() {
    static const TWaylandLibrary* const wayland = Load();
    return wayland;
}
