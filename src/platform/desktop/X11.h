#pragma once
// The X server as the program reaches it: Qt's own connection, and the atoms asked of it, kept
// for the connection's life.

#include <xcb/xcb.h>

// The program's connection to the X server (Qt's), none when the program does not run on X11.
xcb_connection_t* X11Connection();

// The atom `name` if the server already has one of that name, XCB_ATOM_NONE otherwise: asked and
// waited for the first time on a connection, kept from then on.
xcb_atom_t X11ExistingAtom(xcb_connection_t* connection, const char* name);

// For the callers that never wait on the server: asks for the atom `name` (made when the server
// has none of that name) and returns the request's sequence, whose reply X11TakeAtom reads once
// the server has answered a later request.
unsigned X11AskAtom(xcb_connection_t* connection, const char* name);
xcb_atom_t X11TakeAtom(xcb_connection_t* connection, const char* name, unsigned sequence);

// The reply to a request sent before one whose answer has come (the server answers in order),
// taken without waiting: null for an error, or when it is not there. Freed with std::free.
void* X11TakeReply(xcb_connection_t* connection, unsigned sequence);
