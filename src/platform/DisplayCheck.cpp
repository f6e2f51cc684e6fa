#include "platform/DisplayCheck.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <optional>
#include <poll.h>
#include <string>
#include <string_view>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <thread>
#include <unistd.h>
#include <utility>
#include <vector>
#include <xcb/xcb.h>

namespace {

using Clock = std::chrono::steady_clock;

// Whether the X server of that name takes a client: the whole connection set-up, so a server
// that refuses our authorisation counts as unreachable too, and so does one that has not answered
// within `bound` (a stopped server, or a socket that takes connections and never replies:
// xcb_connect has no time limit, so it runs on a worker that is left behind if it never returns).
// libxcb writes a refusing server's reason on the standard error: the one line the program prints
// says it instead, so the reason goes nowhere while the check waits.
bool CanReachX11(const std::string& name, std::chrono::milliseconds bound) {
    struct TAnswer {
        std::mutex lock;
        std::condition_variable done;
        bool answered = false;
        bool reached = false;
    };
    const auto answer = std::make_shared<TAnswer>();
    const auto connect = [answer, name] {
        xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
        const bool reached = xcb_connection_has_error(connection) == 0;
        xcb_disconnect(connection);
        const std::lock_guard<std::mutex> hold(answer->lock);
        answer->answered = true;
        answer->reached = reached;
        answer->done.notify_all();
    };
    const int savedError = ::dup(STDERR_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedError >= 0 && nowhere >= 0) {
        ::dup2(nowhere, STDERR_FILENO);
    }
    std::thread worker;
    try {
        worker = std::thread(connect);
    } catch (const std::system_error&) {
        connect(); // no thread to be had: the check as it was, without its bound
    }
    bool answered = false;
    bool reached = false;
    {
        std::unique_lock<std::mutex> hold(answer->lock);
        answered = answer->done.wait_for(hold, bound, [&] { return answer->answered; });
        reached = answer->reached;
    }
    // A worker that answered is ending: it is waited for, so that the threads started next find
    // its memory free. One that did not is left to itself.
    if (worker.joinable()) {
        if (answered) {
            worker.join();
        } else {
            worker.detach();
        }
    }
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

// The milliseconds left before `deadline`, rounded up, for poll.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, 60'000));
}

// What a Wayland compositor said to the check: whether it answered at all, and, once it has
// listed its globals, whether it draws windows' title bars itself (it offers xdg-decoration).
struct TWaylandAnswer {
    bool reached = false;
    std::optional<bool> drawsTitleBars;
};

// Reads the compositor's answer to wl_display.get_registry (the registry, object 2) followed by
// wl_display.sync (the callback, object 3): the registry's globals, then the callback's done.
// Each message is a head of two words (the object; its size in bytes << 16 | the opcode) and its
// arguments; a string is its length with the closing nul, then its bytes padded to 4.
class TGlobalsReader {
public:
    static constexpr std::uint32_t Registry = 2;
    static constexpr std::uint32_t Callback = 3;

    // Takes what came; true once the callback's done has come, so that every global is known.
    bool Take(const char* data, std::size_t size) {
        pending_.append(data, size);
        std::size_t at = 0;
        bool done = false;
        while (!done && pending_.size() - at >= 8) {
            std::uint32_t head[2];
            std::memcpy(head, pending_.data() + at, sizeof head);
            const std::size_t length = head[1] >> 16;
            if (length < 8 || length % 4 != 0) {
                broken_ = true;
                break;
            }
            if (pending_.size() - at < length) {
                break;
            }
            const std::uint32_t opcode = head[1] & 0xffffU;
            if (head[0] == Registry && opcode == 0) {
                Global(pending_.data() + at + 8, length - 8);
            } else if (head[0] == Callback && opcode == 0) {
                done = true;
            }
            at += length;
        }
        pending_.erase(0, at);
        return done && !broken_;
    }

    bool OffersDecorations() const { return decorations_; }

private:
    // wl_registry.global: the global's name, its interface, its version.
    void Global(const char* arguments, std::size_t size) {
        std::uint32_t length = 0;
        if (size < 8) {
            return;
        }
        std::memcpy(&length, arguments + 4, sizeof length);
        if (length == 0 || length > size - 8) {
            return;
        }
        const std::string_view interface(arguments + 8, length - 1);
        if (interface == "zxdg_decoration_manager_v1") {
            decorations_ = true;
        }
    }

    std::string pending_;
    bool decorations_ = false;
    bool broken_ = false;
};

// Whether a Wayland compositor answers on that socket (a name in XDG_RUNTIME_DIR, or a path)
// within `bound`: it takes the connection and answers. A socket nobody listens on, one that takes
// the connection and closes it, and one that never answers are unreachable. Its globals are read
// within the same bound, on the same connection: whether it draws title bars is known when it
// has listed them all.
TWaylandAnswer AskWayland(const std::string& name, std::chrono::milliseconds bound) {
    TWaylandAnswer answer;
    std::string path = name;
    if (name.empty() || name[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || runtime[0] == '\0') {
            return answer;
        }
        path = std::string(runtime) + "/" + name;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return answer;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return answer;
    }
    const Clock::time_point deadline = Clock::now() + bound;
    // A full backlog (EAGAIN) is a compositor that is there, only busy: tried again until the
    // deadline.
    bool connected = false;
    while (!connected) {
        connected = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        if (connected || errno != EAGAIN || MillisecondsLeft(deadline) == 0) {
            break;
        }
        ::poll(nullptr, 0, std::min(10, MillisecondsLeft(deadline)));
    }
    // wl_display (object 1) .get_registry (request 1) with the new registry, then .sync
    // (request 0) with a new wl_callback: the registry's globals come first, then the
    // callback's done.
    const std::uint32_t requests[6] = {1, 12U << 16 | 1, TGlobalsReader::Registry,
                                       1, 12U << 16,     TGlobalsReader::Callback};
    TGlobalsReader globals;
    if (connected &&
        ::send(fd, requests, sizeof requests, MSG_NOSIGNAL) == ssize_t{sizeof requests}) {
        pollfd ready{fd, POLLIN, 0};
        for (;;) {
            const int left = MillisecondsLeft(deadline);
            if (left == 0) {
                break;
            }
            const int polled = ::poll(&ready, 1, left);
            if (polled < 0 && errno == EINTR) {
                continue;
            }
            if (polled != 1) {
                break;
            }
            char data[4096];
            const ssize_t got = ::recv(fd, data, sizeof data, MSG_DONTWAIT);
            if (got < 0 && (errno == EINTR || errno == EAGAIN)) {
                continue;
            }
            if (got <= 0) {
                break; // closed, or an error: what came before stands
            }
            answer.reached = true;
            if (globals.Take(data, static_cast<std::size_t>(got))) {
                answer.drawsTitleBars = globals.OffersDecorations();
                break;
            }
        }
    }
    ::close(fd);
    return answer;
}

std::optional<bool> waylandTitleBars;

// Has Qt take `platform`: the value of its -platform argument (at `platformArgument`), or one
// added at the end when there is none. Qt reads the arguments for the whole run, so they are kept.
void ChoosePlatform(int& argc, char**& argv, int platformArgument, const std::string& platform) {
    static std::string chosen;
    static std::vector<char*> arguments;
    static char option[] = "-platform";
    chosen = platform;
    if (platformArgument > 0) {
        argv[platformArgument] = chosen.data();
        return;
    }
    arguments.assign(argv, argv + argc);
    arguments.push_back(option);
    arguments.push_back(chosen.data());
    arguments.push_back(nullptr);
    argc += 2;
    argv = arguments.data();
}

} // namespace

bool ReportMissingDisplay(int& argc, char**& argv, std::chrono::milliseconds bound) {
    waylandTitleBars.reset();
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
    int platformArgument = 0;              // where the value of Qt's -platform stands
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "-platform") == 0 || std::strcmp(argv[i], "--platform") == 0) {
            platforms = argv[i + 1];
            platformArgument = i + 1;
        } else if (std::strcmp(argv[i], "-display") == 0 ||
                   std::strcmp(argv[i], "--display") == 0) {
            displayArgument = argv[i + 1][0] != '\0' ? argv[i + 1] : nullptr;
        }
    }
    // The display servers in the order Qt tries them, each with the platform that Qt is given
    // for it (its entry in the list, options included).
    enum class TServer { X11, Wayland };
    std::vector<std::pair<TServer, std::string>> servers;
    if (platforms.empty()) {
        const char* session = std::getenv("XDG_SESSION_TYPE");
        if (set("WAYLAND_DISPLAY") ||
            (session != nullptr && std::strcmp(session, "wayland") == 0)) {
            servers.emplace_back(TServer::Wayland, "wayland");
        }
        servers.emplace_back(TServer::X11, "xcb");
    }
    std::size_t start = 0;
    while (start <= platforms.size() && !platforms.empty()) {
        std::size_t end = platforms.find(';', start);
        if (end == std::string::npos) {
            end = platforms.size();
        }
        const std::string entry = platforms.substr(start, end - start);
        const std::string name = entry.substr(0, entry.find(':')); // "xcb:option=..."
        if (name == "xcb") {
            servers.emplace_back(TServer::X11, entry);
        } else if (name.rfind("wayland", 0) == 0) {
            servers.emplace_back(TServer::Wayland, entry);
        } else if (!name.empty()) {
            return false; // offscreen, minimal, vnc, eglfs...: no display server needed
        }
        start = end + 1;
    }
    const bool wantsX11 = std::any_of(servers.begin(), servers.end(), [](const auto& server) {
        return server.first == TServer::X11;
    });
    const char* x11Display = displayArgument != nullptr ? displayArgument : std::getenv("DISPLAY");
    const bool x11Named = x11Display != nullptr && x11Display[0] != '\0';
    bool named = false;
    std::string unreachable; // the first display named that cannot be reached
    // A display that answers after one that does not: Qt is sent straight to it, since it would
    // try the other first and, where that one never answers, wait for ever.
    const auto reached = [&](const std::string& platform) {
        if (!unreachable.empty()) {
            ChoosePlatform(argc, argv, platformArgument, platform);
        }
        return false;
    };
    for (const auto& [server, platform] : servers) {
        if (server == TServer::X11 && x11Named) {
            named = true;
            if (CanReachX11(x11Display, bound)) {
                return reached(platform);
            }
            if (unreachable.empty()) {
                unreachable = x11Display;
            }
        } else if (server == TServer::Wayland && set("WAYLAND_SOCKET")) {
            return reached(platform); // a connection handed over by the compositor itself
        } else if (server == TServer::Wayland && set("WAYLAND_DISPLAY")) {
            named = true;
            const std::string waylandDisplay = std::getenv("WAYLAND_DISPLAY");
            const TWaylandAnswer answer = AskWayland(waylandDisplay, bound);
            if (answer.reached) {
                waylandTitleBars = answer.drawsTitleBars;
                return reached(platform);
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

std::optional<bool> CompositorDrawsTitleBars() {
    return waylandTitleBars;
}
