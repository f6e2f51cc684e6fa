/* Asks the Wayland compositor for an xdg-activation token and prints it, as a notification
 * server does for the user's choice of a notification before it hands the token to the program
 * (ActivationToken). The end-to-end tests' fake server runs it.
 *
 * Usage: wayland-token        (WAYLAND_DISPLAY and XDG_RUNTIME_DIR name the compositor)
 * Exit status 0 with the token on one line; 1 when no compositor, no xdg-activation or no token
 * came within 5 s. */

#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <time.h>

#include <wayland-client.h>

#include "xdg-activation-v1-client-protocol.h"

static struct xdg_activation_v1* activation;
static char token[512];
static int done;

static void global(void* data, struct wl_registry* registry, uint32_t name, const char* interface,
                   uint32_t version) {
    (void)data;
    (void)version;
    if (strcmp(interface, xdg_activation_v1_interface.name) == 0) {
        activation = wl_registry_bind(registry, name, &xdg_activation_v1_interface, 1);
    }
}

static void global_remove(void* data, struct wl_registry* registry, uint32_t name) {
    (void)data;
    (void)registry;
    (void)name;
}

static void token_done(void* data, struct xdg_activation_token_v1* asked, const char* value) {
    (void)data;
    (void)asked;
    snprintf(token, sizeof token, "%s", value);
    done = 1;
}

int main(void) {
    struct wl_display* display = wl_display_connect(NULL);
    if (display == NULL) {
        fprintf(stderr, "wayland-token: no compositor\n");
        return 1;
    }
    struct wl_registry* registry = wl_display_get_registry(display);
    static const struct wl_registry_listener registry_listener = {global, global_remove};
    wl_registry_add_listener(registry, &registry_listener, NULL);
    wl_display_roundtrip(display);
    if (activation == NULL) {
        fprintf(stderr, "wayland-token: the compositor offers no xdg-activation\n");
        return 1;
    }
    struct xdg_activation_token_v1* asked = xdg_activation_v1_get_activation_token(activation);
    static const struct xdg_activation_token_v1_listener token_listener = {token_done};
    xdg_activation_token_v1_add_listener(asked, &token_listener, NULL);
    xdg_activation_token_v1_commit(asked);
    wl_display_flush(display);

    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    while (!done) {
        struct timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        const long left =
            5000 - ((now.tv_sec - start.tv_sec) * 1000 + (now.tv_nsec - start.tv_nsec) / 1000000);
        if (left <= 0) {
            fprintf(stderr, "wayland-token: no token within 5 s\n");
            return 1;
        }
        while (wl_display_prepare_read(display) != 0) {
            wl_display_dispatch_pending(display);
        }
        wl_display_flush(display);
        struct pollfd fd = {wl_display_get_fd(display), POLLIN, 0};
        if (poll(&fd, 1, (int)left) > 0) {
            wl_display_read_events(display);
        } else {
            wl_display_cancel_read(display);
        }
        wl_display_dispatch_pending(display);
    }
    printf("%s\n", token);
    xdg_activation_token_v1_destroy(asked);
    xdg_activation_v1_destroy(activation);
    wl_registry_destroy(registry);
    wl_display_disconnect(display);
    return 0;
}
