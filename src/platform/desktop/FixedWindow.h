#pragma once
// Windows of a fixed size, which have no maximise function.
//
// The window manager learns it from the size hints (the minimum and maximum sizes equal) and
// offers no maximise button. Where the window is maximised all the same (Qt draws its own title
// bar on a Wayland compositor without server-side decorations, such as mutter, and its maximise
// button does not look at the size hints; a command of the compositor's), the maximised state
// is undone at once: the compositor puts the window back where it was, at its size.

class QWidget;

void RefuseMaximised(QWidget* window);
