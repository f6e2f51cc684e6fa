#include "platform/DisplayCheck.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

namespace {

// Whether the X server of that name takes a client: the whole connection set-up, so a server
// that refuses our authorisation counts as unreachable too. The connection is closed at once.
// libxcb writes a refusing server's reason on the standard error: the one line the program
// prints says it instead, so the reason goes nowhere.
bool CanReachX11(const char* name) {
    const int savedError = ::dup(STDERR_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedError >= 0 && nowhere >= 0) {
        ::dup2(nowhere, STDERR_FILENO);
    }
    xcb_connection_t* connection = xcb_connect(name, nullptr);
    const bool reached = xcb_connection_has_error(connection) == 0;
    xcb_disconnect(connection);
    if (savedError >= 0 && nowhere >= 0) {
        ::dup2(savedError, STDERR_FILENO);
    }
    for (const int fd : {savedError, nowhere}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return reached;
}

// Whether a Wayland compositor listens on that socket (a name in XDG_RUNTIME_DIR, or a path).
bool CanReachWayland(const std::string& name) {
    std::string path = name;
    if (name.empty() || name[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || runtime[0] == '\0') {
            return false;
        }
        path = std::string(runtime) + "/" + name;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return false;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return false;
    }
    // A full backlog (EAGAIN) is a compositor that is there, only busy.
    const bool reached =
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 ||
        errno == EAGAIN;
    ::close(fd);
    return reached;
}

} // namespace

bool ReportMissingDisplay(int argc, char* argv[]) {
    auto set = [](const char* name) {
        const char* value = std::getenv(name);
        return value != nullptr && value[0] != '\0';
    };
    // The platform asked for: Qt's own argument first, then the environment; none means the
    // desktop's (Wayland first when the session or WAYLAND_DISPLAY says so, then X11).
    std::string platforms;
    if (const char* chosen = std::getenv("QT_QPA_PLATFORM")) {
        platforms = chosen;
    }
    const char* displayArgument = nullptr; // Qt's -display names the X server as DISPLAY does
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            platforms = argv[i + 1];
        } else if (std::strcmp(argv[i], "-display") == 0 ||
                   std::strcmp(argv[i], "--display") == 0) {
            displayArgument = argv[i + 1][0] != '\0' ? argv[i + 1] : nullptr;
        }
    }
    // The display servers in the order Qt tries them.
    enum class TServer { X11, Wayland };
    std::vector<TServer> servers;
    if (platforms.empty()) {
        const char* session = std::getenv("XDG_SESSION_TYPE");
        if (set("WAYLAND_DISPLAY") ||
            (session != nullptr && std::strcmp(session, "wayland") == 0)) {
            servers.push_back(TServer::Wayland);
        }
        servers.push_back(TServer::X11);
    }
    std::size_t start = 0;
    while (start <= platforms.size() && !platforms.empty()) {
        std::size_t end = platforms.find(';', start);
        if (end == std::string::npos) {
            end = platforms.size();
        }
        std::string name = platforms.substr(start, end - start);
        name = name.substr(0, name.find(':')); // "xcb:option=..."
        if (name == "xcb") {
            servers.push_back(TServer::X11);
        } else if (name.rfind("wayland", 0) == 0) {
            servers.push_back(TServer::Wayland);
        } else if (!name.empty()) {
            return false; // offscreen, minimal, vnc, eglfs...: no display server needed
        }
        start = end + 1;
    }
    const bool wantsX11 = std::find(servers.begin(), servers.end(), TServer::X11) != servers.end();
    const char* x11Display = displayArgument != nullptr ? displayArgument : std::getenv("DISPLAY");
    const bool x11Named = x11Display != nullptr && x11Display[0] != '\0';
    bool named = false;
    std::string unreachable; // the first display named that cannot be reached
    for (const TServer server : servers) {
        if (server == TServer::X11 && x11Named) {
            named = true;
            if (CanReachX11(x11Display)) {
                return false;
            }
            if (unreachable.empty()) {
                unreachable = x11Display;
            }
        } else if (server == TServer::Wayland && set("WAYLAND_SOCKET")) {
            return false; // a connection handed over by the compositor itself
        } else if (server == TServer::Wayland && set("WAYLAND_DISPLAY")) {
            named = true;
            const std::string waylandDisplay = std::getenv("WAYLAND_DISPLAY");
            if (CanReachWayland(waylandDisplay)) {
                return false;
            }
            if (unreachable.empty()) {
                unreachable = waylandDisplay;
            }
        }
    }
    if (named) {
        std::fprintf(stderr,
                     "Zovudaz : aucun écran n'est disponible (impossible de joindre l'écran %s).\n",
                     unreachable.c_str());
    } else {
        std::fprintf(stderr, "Zovudaz : aucun écran n'est disponible (%s n'est pas défini).\n",
                     wantsX11 ? "DISPLAY" : "WAYLAND_DISPLAY");
    }
    return true;
}
