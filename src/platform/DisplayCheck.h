#pragma once
// Before Qt starts: is there a display to show the window on?

#include <chrono>
#include <optional>

// How long a display server is given to answer a connection: a server that is there answers in
// milliseconds, and one started on demand (Xwayland) in a second or two.
inline constexpr std::chrono::milliseconds DisplayAnswerBound{5000};

// Called first, before Qt starts: when the program would find no screen (neither DISPLAY, nor
// Qt's -display argument, nor WAYLAND_DISPLAY, and no platform that needs none chosen with
// QT_QPA_PLATFORM or -platform), or none of the screens named can be reached (no server there,
// our authorisation refused, or no answer within `bound`: a stopped server, a socket that takes
// connections and never replies), prints one French line on the standard error and returns true;
// Qt would otherwise abort, or wait for ever. One connection to each display named, closed once
// it has answered. When a display answers after one that Qt would try first and that did not,
// Qt is given the platform of the one that answered (its -platform argument, set or added).
bool ReportMissingDisplay(int& argc, char**& argv,
                          std::chrono::milliseconds bound = DisplayAnswerBound);

// Whether the Wayland compositor that the check reached, and that Qt is sent to, draws the
// windows' title bars itself (it offers xdg-decoration: sway, KWin), or leaves them to the
// program (mutter, Weston). Unknown when the check reached no Wayland compositor, or it did not
// list its globals within the bound.
std::optional<bool> CompositorDrawsTitleBars();
