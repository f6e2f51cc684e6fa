// mapwatch: starts a program and reports how long it takes until its top-level window with a
// given title is mapped on the X server.
//
//   mapwatch --title TITLE [--log FILE] [--timeout SECONDS] -- PROGRAM [ARGS...]
//
// The watcher selects SubstructureNotify on the root window before it starts the program, so no
// map can be missed, and stamps the launch and the MapNotify with CLOCK_MONOTONIC. Once the window
// is mapped it prints one line on stdout and stays alive as the program's parent until the
// program ends, so the caller can measure the running program and reap it through the watcher:
//
//   mapped ms=123.456 pid=4242 window=0x200000a launch_ns=<monotonic> map_ns=<monotonic>
//
// Exit status: the program's own status once it ends, 3 when it ended or the timeout passed
// before the window was mapped, 2 on a usage or X error.

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

long long NowNs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<long long>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// The window's title: _NET_WM_NAME (UTF-8) when set, else WM_NAME.
std::string WindowTitle(Display* display, Window window) {
    static const Atom netWmName = XInternAtom(display, "_NET_WM_NAME", False);
    static const Atom utf8 = XInternAtom(display, "UTF8_STRING", False);
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    std::string title;
    if (XGetWindowProperty(display, window, netWmName, 0, 1024, False, utf8, &type, &format, &count,
                           &after, &data) == Success &&
        data != nullptr && type == utf8 && format == 8) {
        title.assign(reinterpret_cast<char*>(data), count);
    } else {
        char* name = nullptr;
        if (XFetchName(display, window, &name) && name != nullptr) {
            title = name;
            XFree(name);
        }
    }
    if (data != nullptr) {
        XFree(data);
    }
    return title;
}

int IgnoreXErrors(Display*, XErrorEvent*) {
    // A window can be destroyed between its MapNotify and our property read.
    return 0;
}

void Usage() {
    std::fprintf(stderr, "usage: mapwatch --title TITLE [--log FILE] [--timeout SECONDS] -- "
                         "PROGRAM [ARGS...]\n");
}

} // namespace

int main(int argc, char** argv) {
    std::string title;
    std::string log = "/dev/null";
    double timeoutS = 30;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--") {
            ++i;
            break;
        }
        if (i + 1 >= argc) {
            Usage();
            return 2;
        }
        if (arg == "--title") {
            title = argv[++i];
        } else if (arg == "--log") {
            log = argv[++i];
        } else if (arg == "--timeout") {
            timeoutS = std::atof(argv[++i]);
        } else {
            Usage();
            return 2;
        }
    }
    if (title.empty() || i >= argc) {
        Usage();
        return 2;
    }

    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "mapwatch: cannot open the X display\n");
        return 2;
    }
    XSetErrorHandler(IgnoreXErrors);
    const Window root = DefaultRootWindow(display);
    XSelectInput(display, root, SubstructureNotifyMask);
    XSync(display, False);

    const long long launchNs = NowNs();
    const pid_t pid = fork();
    if (pid < 0) {
        std::perror("mapwatch: fork");
        return 2;
    }
    if (pid == 0) {
        close(ConnectionNumber(display));
        const int fd = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (fd >= 0) {
            dup2(fd, STDOUT_FILENO);
            dup2(fd, STDERR_FILENO);
            close(fd);
        }
        execvp(argv[i], argv + i);
        std::perror("mapwatch: exec");
        _exit(127);
    }

    const int xfd = ConnectionNumber(display);
    const long long deadlineNs = launchNs + static_cast<long long>(timeoutS * 1e9);
    bool mapped = false;
    int status = 0;
    bool exited = false;
    while (!mapped && !exited) {
        while (!mapped && XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify || event.xmap.override_redirect) {
                continue;
            }
            const long long mapNs = NowNs();
            if (WindowTitle(display, event.xmap.window) == title) {
                std::printf("mapped ms=%.3f pid=%d window=0x%lx launch_ns=%lld map_ns=%lld\n",
                            static_cast<double>(mapNs - launchNs) / 1e6, static_cast<int>(pid),
                            event.xmap.window, launchNs, mapNs);
                std::fflush(stdout);
                mapped = true;
            }
        }
        if (mapped) {
            break;
        }
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        const long long leftMs = (deadlineNs - NowNs()) / 1000000;
        if (leftMs <= 0) {
            break;
        }
        pollfd pfd{xfd, POLLIN, 0};
        poll(&pfd, 1, leftMs < 50 ? static_cast<int>(leftMs) + 1 : 50);
    }
    XCloseDisplay(display);

    if (!mapped) {
        std::fprintf(stderr, "mapwatch: no window titled \"%s\" was mapped%s\n", title.c_str(),
                     exited ? " before the program ended" : " before the timeout");
        if (!exited) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
        }
        return 3;
    }
    // Stay the program's parent until it ends.
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) {
        return WEXITSTATUS(status);
    }
    return 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}
