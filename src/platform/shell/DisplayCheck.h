#pragma once
// Before Qt starts: is there a display to show the window on?

#include <chrono>
#include <memory>
#include <optional>
#include <string>

// How long a display server is given to answer a connection: a server that is there answers in
// milliseconds, and one started on demand (Xwayland) in a second or two.
inline constexpr std::chrono::milliseconds DisplayAnswerBound{5000};

// A connection to a display server that the program can ask, again and again, whether the
// server still answers: one request that it answers at once, and its answer read as it comes.
// One thread at a time uses it.
class TDisplayLink {
public:
    enum class TRead { Waiting, Answered, Broken };

    virtual ~TDisplayLink() = default;
    // Sends the request; false when the connection is broken.
    virtual bool Ask() = 0;
    // The connection's descriptor, to be polled for input.
    virtual int Descriptor() const = 0;
    // Reads what has come, without waiting: whether the answer to the last Ask is in, or the
    // connection broke (closed, or the server sent what is no message of its protocol).
    virtual TRead Read() = 0;
};

// What the check found.
struct TDisplayCheck {
    // No display to show the window on: the one line was printed, and the program ends.
    bool Missing = false;
    // The display that Qt is sent to, as the line would name it, and the check's connection to
    // it, kept open for the start's watch (StartWatch.h). Empty when none was asked (a platform
    // that needs no display server, a connection handed over by the compositor).
    std::string Display;
    std::shared_ptr<TDisplayLink> Link;
    // Whether the Wayland compositor that Qt is sent to draws the windows' title bars itself (it
    // offers xdg-decoration: sway, KWin), or leaves them to the program (mutter, Weston). Unknown
    // when Qt is not sent to a compositor that the check asked.
    std::optional<bool> CompositorDrawsTitleBars;
};

// Called first, before Qt starts: when the program would find no screen (neither DISPLAY, nor
// Qt's -display argument, nor WAYLAND_DISPLAY, and no platform that needs none chosen with
// QT_QPA_PLATFORM or -platform), or none of the screens named can be reached (no server there,
// our authorisation refused, or no whole answer within `bound`: a stopped server, a socket that
// takes connections and never replies, or replies a little and then stops), prints one French
// line on the standard error and says Missing; Qt would otherwise abort, or wait for ever. An X
// server is reached once it has taken the connection; a Wayland compositor once it has listed
// its globals and answered the sync after them, every message well formed. One connection to
// each display named: closed once it has answered, but for the one that Qt is sent to. When a
// display answers after one that Qt would try first and that did not, Qt is given the platform
// of the one that answered (its -platform argument, set or added).
TDisplayCheck CheckDisplay(int& argc, char**& argv,
                           std::chrono::milliseconds bound = DisplayAnswerBound);

// The line that says the display named cannot be reached.
std::string UnreachableDisplayLine(const std::string& display);
