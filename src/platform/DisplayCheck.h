#pragma once
// Before Qt starts: is there a display to show the window on?

// Called first, before Qt starts: when the program would find no screen (neither DISPLAY, nor
// Qt's -display argument, nor WAYLAND_DISPLAY, and no platform that needs none chosen with
// QT_QPA_PLATFORM or -platform), or none of the screens named can be reached (no server there,
// or our authorisation refused), prints one French line on the standard error and returns true;
// Qt would otherwise abort. One connection to each display named, closed at once.
bool ReportMissingDisplay(int argc, char* argv[]);
