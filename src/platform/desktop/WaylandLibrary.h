#pragma once
// libwayland-client, loaded the first time the program speaks Wayland itself: the start-up's check
// of a Wayland compositor, and the activation on Qt's Wayland connection. An X11 session never
// maps it, nor libffi, which it brings. Its headers give the types and the requests' numbers
// only; the functions come from the library found at run time. The protocols' inline helpers
// (wl_display_sync, wl_registry_bind, xdg_activation_v1_activate ...) call the library directly
// and are not used: a request goes through Request below, with the same arguments.

#include <wayland-client-core.h>

#include <cstdint>

// The few libwayland-client functions and interfaces the program uses.
struct TWaylandLibrary {
    decltype(&wl_display_connect_to_fd) DisplayConnectToFd = nullptr;
    decltype(&wl_display_disconnect) DisplayDisconnect = nullptr;
    decltype(&wl_display_get_fd) DisplayGetFd = nullptr;
    decltype(&wl_display_flush) DisplayFlush = nullptr;
    decltype(&wl_display_prepare_read) DisplayPrepareRead = nullptr;
    decltype(&wl_display_read_events) DisplayReadEvents = nullptr;
    decltype(&wl_display_dispatch_pending) DisplayDispatchPending = nullptr;
    decltype(&wl_display_get_error) DisplayGetError = nullptr;
    decltype(&wl_log_set_handler_client) LogSetHandlerClient = nullptr;
    decltype(&wl_proxy_marshal_flags) ProxyMarshalFlags = nullptr;
    decltype(&wl_proxy_add_listener) ProxyAddListener = nullptr;
    decltype(&wl_proxy_destroy) ProxyDestroy = nullptr;
    decltype(&wl_proxy_get_version) ProxyGetVersion = nullptr;
    const wl_interface* RegistryInterface = nullptr;
    const wl_interface* CallbackInterface = nullptr;
    const wl_interface* SeatInterface = nullptr;

    // Request `opcode` on `object` (any proxy, the display included), at the object's version;
    // `made` is the interface of the object the request makes, null when it makes none. What the
    // protocol's inline helper of that request does.
    template <class TObject, class... TArguments>
    wl_proxy* Request(TObject* object, std::uint32_t opcode, const wl_interface* made,
                      std::uint32_t flags, TArguments... arguments) const {
        auto* proxy = reinterpret_cast<wl_proxy*>(object);
        return ProxyMarshalFlags(proxy, opcode, made, ProxyGetVersion(proxy), flags, arguments...);
    }

    // The registry's bind: the global `name` as an object of `interface` at `version`.
    template <class TResult, class TRegistry>
    TResult* Bind(TRegistry* registry, std::uint32_t name, const wl_interface* interface,
                  std::uint32_t version) const {
        // The registry's one request, numbered 0 (WL_REGISTRY_BIND).
        return reinterpret_cast<TResult*>(ProxyMarshalFlags(reinterpret_cast<wl_proxy*>(registry),
                                                            0, interface, version, 0, name,
                                                            interface->name, version, nullptr));
    }

    template <class TObject, class TListener>
    int AddListener(TObject* object, const TListener* listener, void* data) const {
        // A listener is the table of the interface's event handlers, as libwayland takes it.
        return ProxyAddListener(reinterpret_cast<wl_proxy*>(object),
                                reinterpret_cast<void (**)(void)>(const_cast<TListener*>(listener)),
                                data);
    }

    // Forgets an object on the client's side alone, for interfaces without a destructor request
    // (wl_registry, wl_callback).
    template <class TObject> void Forget(TObject* object) const {
        ProxyDestroy(reinterpret_cast<wl_proxy*>(object));
    }
};

// The library's name as the system installs it (the package libwayland-client0).
inline constexpr const char* WaylandLibraryName = "libwayland-client.so.0";

// libwayland-client, loaded by the first call (from any thread) and kept for the rest of the run;
// null where it is not installed or lacks one of the functions (older than 1.20).
const TWaylandLibrary* WaylandLibrary();
