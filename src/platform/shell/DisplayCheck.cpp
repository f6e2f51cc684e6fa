#include "platform/shell/DisplayCheck.h"

#include "platform/core/Worker.h"
#include "platform/desktop/WaylandLibrary.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>
#include <wayland-client-protocol.h> // the requests' numbers and the listeners' types
#include <xcb/xcb.h>
#include <xcb/xcbext.h> // xcb_poll_for_reply

namespace {

using Clock = std::chrono::steady_clock;

// The milliseconds left before `deadline`, rounded up, for poll.
int MillisecondsLeft(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return static_cast<int>(std::clamp<std::int64_t>(left, 0, 60'000));
}

// Waits until `link` has answered its last question, it broke, or `deadline` passed.
bool Answered(TDisplayLink& link, Clock::time_point deadline) {
    pollfd ready{link.Descriptor(), POLLIN, 0};
    for (;;) {
        switch (link.Read()) {
        case TDisplayLink::TRead::Answered:
            return true;
        case TDisplayLink::TRead::Broken:
            return false;
        case TDisplayLink::TRead::Waiting:
            break;
        }
        const int left = MillisecondsLeft(deadline);
        if (left == 0) {
            return false;
        }
        if (::poll(&ready, 1, left) < 0 && errno != EINTR) {
            return false;
        }
    }
}

// An X server, asked with GetInputFocus: the smallest request that has a reply.
class TX11Link final : public TDisplayLink {
public:
    explicit TX11Link(xcb_connection_t* connection) : connection_(connection) {}
    ~TX11Link() override { xcb_disconnect(connection_); }
    TX11Link(const TX11Link&) = delete;
    TX11Link& operator=(const TX11Link&) = delete;

    bool Ask() override {
        asked_ = xcb_get_input_focus(connection_).sequence;
        pending_ = true;
        return xcb_flush(connection_) > 0;
    }
    int Descriptor() const override { return xcb_get_file_descriptor(connection_); }
    TRead Read() override {
        bool answered = false;
        if (pending_) {
            void* reply = nullptr;
            xcb_generic_error_t* error = nullptr;
            answered = xcb_poll_for_reply(connection_, asked_, &reply, &error) != 0;
            std::free(reply);
            std::free(error);
        }
        // Events the server sends every client (a keyboard's new mapping) are read and dropped.
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            std::free(event);
        }
        if (xcb_connection_has_error(connection_) != 0) {
            return TRead::Broken;
        }
        pending_ = pending_ && !answered;
        return answered ? TRead::Answered : TRead::Waiting;
    }

private:
    xcb_connection_t* connection_;
    unsigned int asked_ = 0;
    bool pending_ = false;
};

// The X server of that name, once it has taken a client: the whole connection set-up, so a
// server that refuses our authorisation counts as unreachable too, and so does one that has not
// answered within `bound` (a stopped server, or a socket that takes connections and never
// replies: xcb_connect has no time limit, so it runs on a worker that is left behind if it never
// returns). libxcb writes a refusing server's reason on the standard error: the one line the
// program prints says it instead, so the reason goes nowhere while the check waits.
std::shared_ptr<TDisplayLink> ReachX11(const std::string& name, std::chrono::milliseconds bound) {
    const std::function<std::shared_ptr<TDisplayLink>()> connect = [name] {
        xcb_connection_t* connection = xcb_connect(name.c_str(), nullptr);
        if (xcb_connection_has_error(connection) != 0) {
            xcb_disconnect(connection);
            return std::shared_ptr<TDisplayLink>();
        }
        return std::shared_ptr<TDisplayLink>(std::make_shared<TX11Link>(connection));
    };
    const int savedError = ::dup(STDERR_FILENO);
    const int nowhere = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (savedError >= 0 && nowhere >= 0) {
        ::dup2(nowhere, STDERR_FILENO);
    }
    std::shared_ptr<TDisplayLink> link;
    try {
        link = AskWithin(connect, bound).value_or(nullptr);
    } catch (const std::system_error&) {
        link = connect(); // no thread to be had: the check as it was, without its bound
    }
    if (savedError >= 0 && nowhere >= 0) {
        ::dup2(savedError, STDERR_FILENO);
    }
    for (const int fd : {savedError, nowhere}) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    return link;
}

// libwayland's messages go to the standard error as its own would, but while the check asks: a
// compositor that sends what is no Wayland message is said by the program's one line.
std::atomic<bool> waylandQuiet{false};

void WaylandLog(const char* format, va_list arguments) {
    if (!waylandQuiet) {
        std::vfprintf(stderr, format, arguments);
    }
}

// A Wayland compositor, through libwayland-client on a connection of our own: its registry,
// whose globals say whether it draws title bars, and a sync, which it answers once everything
// asked before is answered.
class TWaylandLink final : public TDisplayLink {
public:
    TWaylandLink(const TWaylandLibrary& wayland, wl_display* display)
        : wayland_(wayland), display_(display) {
        registry_ = reinterpret_cast<wl_registry*>(wayland_.Request(
            display_, WL_DISPLAY_GET_REGISTRY, wayland_.RegistryInterface, 0, nullptr));
        if (registry_ != nullptr) {
            wayland_.AddListener(registry_, &RegistryListener, this);
        }
    }
    ~TWaylandLink() override {
        if (callback_ != nullptr) {
            wayland_.Forget(callback_);
        }
        if (registry_ != nullptr) {
            wayland_.Forget(registry_);
        }
        wayland_.DisplayDisconnect(display_);
    }
    TWaylandLink(const TWaylandLink&) = delete;
    TWaylandLink& operator=(const TWaylandLink&) = delete;

    bool Ask() override {
        if (callback_ != nullptr) {
            wayland_.Forget(callback_);
        }
        answered_ = false;
        callback_ = reinterpret_cast<wl_callback*>(
            wayland_.Request(display_, WL_DISPLAY_SYNC, wayland_.CallbackInterface, 0, nullptr));
        if (callback_ == nullptr) {
            return false;
        }
        wayland_.AddListener(callback_, &DoneListener, this);
        return Flush();
    }
    int Descriptor() const override { return wayland_.DisplayGetFd(display_); }
    TRead Read() override {
        if (!Flush()) {
            return TRead::Broken;
        }
        // Reads what the socket holds (never waiting: libwayland reads without blocking), once
        // what was read before has been dispatched.
        while (wayland_.DisplayPrepareRead(display_) != 0) {
            if (wayland_.DisplayDispatchPending(display_) < 0) {
                return TRead::Broken;
            }
        }
        if (wayland_.DisplayReadEvents(display_) < 0 ||
            wayland_.DisplayDispatchPending(display_) < 0 ||
            wayland_.DisplayGetError(display_) != 0) {
            return TRead::Broken;
        }
        return answered_ ? TRead::Answered : TRead::Waiting;
    }

    bool OffersDecorations() const { return decorations_; }

private:
    bool Flush() { return wayland_.DisplayFlush(display_) >= 0 || errno == EAGAIN; }

    static void Global(void* data, wl_registry*, std::uint32_t, const char* interface,
                       std::uint32_t) {
        if (std::strcmp(interface, "zxdg_decoration_manager_v1") == 0) {
            static_cast<TWaylandLink*>(data)->decorations_ = true;
        }
    }
    static void GlobalRemoved(void*, wl_registry*, std::uint32_t) {}
    static void Done(void* data, wl_callback*, std::uint32_t) {
        static_cast<TWaylandLink*>(data)->answered_ = true;
    }
    static constexpr wl_registry_listener RegistryListener{&Global, &GlobalRemoved};
    static constexpr wl_callback_listener DoneListener{&Done};

    const TWaylandLibrary& wayland_;
    wl_display* display_;
    wl_registry* registry_ = nullptr;
    wl_callback* callback_ = nullptr;
    bool answered_ = false;
    bool decorations_ = false;
};

// The Wayland compositor on that socket (a name in XDG_RUNTIME_DIR, or a path), once it has
// answered within `bound`: it takes the connection, lists its globals and answers the sync
// asked after them, every message well formed. A socket nobody listens on, one that takes the
// connection and closes it, one that never answers, and one that answers a little and stops or
// sends what is no Wayland message are unreachable. Everything here is bounded on the calling
// thread: the connection is made without blocking (libwayland's own connect would block on a
// full backlog), and libwayland reads and writes it without blocking, between polls that end at
// the deadline; so no thread is needed, and none is left behind holding a connection. Where
// libwayland-client is not installed, no compositor can be reached (Qt's Wayland plug-in needs it
// too).
std::shared_ptr<TWaylandLink> ReachWayland(const std::string& name,
                                           std::chrono::milliseconds bound) {
    std::string path = name;
    if (name.empty() || name[0] != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (runtime == nullptr || runtime[0] == '\0') {
            return nullptr;
        }
        path = std::string(runtime) + "/" + name;
    }
    sockaddr_un address{};
    if (path.size() >= sizeof address.sun_path) {
        return nullptr;
    }
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        return nullptr;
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
    const TWaylandLibrary* wayland = connected ? WaylandLibrary() : nullptr;
    if (wayland == nullptr) {
        ::close(fd);
        return nullptr;
    }
    waylandQuiet = true;
    wayland->LogSetHandlerClient(&WaylandLog);
    std::shared_ptr<TWaylandLink> link;
    if (wl_display* display = wayland->DisplayConnectToFd(fd)) { // it owns fd, even on failure
        link = std::make_shared<TWaylandLink>(*wayland, display);
        if (!link->Ask() || !Answered(*link, deadline)) {
            link.reset();
        }
    }
    waylandQuiet = false;
    return link;
}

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

TDisplayCheck CheckDisplay(int& argc, char**& argv, std::chrono::milliseconds bound) {
    TDisplayCheck check;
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
            return check; // offscreen, minimal, vnc, eglfs...: no display server needed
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
        return check;
    };
    for (const auto& [server, platform] : servers) {
        if (server == TServer::X11 && x11Named) {
            named = true;
            if (std::shared_ptr<TDisplayLink> link = ReachX11(x11Display, bound)) {
                check.Display = x11Display;
                check.Link = std::move(link);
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
            if (std::shared_ptr<TWaylandLink> link = ReachWayland(waylandDisplay, bound)) {
                check.Display = waylandDisplay;
                check.CompositorDrawsTitleBars = link->OffersDecorations();
                check.Link = std::move(link);
                return reached(platform);
            }
            if (unreachable.empty()) {
                unreachable = waylandDisplay;
            }
        }
    }
    check.Missing = true;
    if (named) {
        std::fputs(UnreachableDisplayLine(unreachable).c_str(), stderr);
    } else {
        std::fprintf(stderr, "Zovudaz : aucun écran n'est disponible (%s n'est pas défini).\n",
                     wantsX11 ? "DISPLAY" : "WAYLAND_DISPLAY");
    }
    return check;
}

std::string UnreachableDisplayLine(const std::string& display) {
    return "Zovudaz : aucun écran n'est disponible (impossible de joindre l'écran " + display +
           ").\n";
}
