#include "platform/desktop/X11.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcbext.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// The atoms had so far, for the connection they were had on: a new connection (a test's new
// application object) starts afresh. The window thread only.
struct TAtoms {
    xcb_connection_t* Connection = nullptr;
    std::map<std::string, xcb_atom_t> Named;
};

std::map<std::string, xcb_atom_t>& AtomsOf(xcb_connection_t* connection) {
    static TAtoms atoms;
    if (atoms.Connection != connection) {
        atoms.Connection = connection;
        atoms.Named.clear();
    }
    return atoms.Named;
}

} // namespace

xcb_connection_t* X11Connection() {
    const auto* x11 = qGuiApp != nullptr
                          ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>()
                          : nullptr;
    return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t X11ExistingAtom(xcb_connection_t* connection, const char* name) {
    std::map<std::string, xcb_atom_t>& atoms = AtomsOf(connection);
    if (const auto known = atoms.find(name); known != atoms.end()) {
        return known->second;
    }
    xcb_atom_t atom = XCB_ATOM_NONE;
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
        connection,
        xcb_intern_atom(connection, 1, static_cast<std::uint16_t>(std::strlen(name)), name),
        nullptr);
    if (reply != nullptr) {
        atom = reply->atom;
        std::free(reply);
    }
    atoms[name] = atom;
    return atom;
}

unsigned X11AskAtom(xcb_connection_t* connection, const char* name) {
    return xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name)
        .sequence;
}

xcb_atom_t X11TakeAtom(xcb_connection_t* connection, const char* name, unsigned sequence) {
    auto* reply = static_cast<xcb_intern_atom_reply_t*>(X11TakeReply(connection, sequence));
    const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
    std::free(reply);
    if (atom != XCB_ATOM_NONE) {
        AtomsOf(connection)[name] = atom;
    }
    return atom;
}

void* X11TakeReply(xcb_connection_t* connection, unsigned sequence) {
    void* reply = nullptr;
    xcb_generic_error_t* error = nullptr;
    if (xcb_poll_for_reply(connection, sequence, &reply, &error) == 0) {
        // Not there (it cannot be otherwise on a sound connection): left to the library.
        xcb_discard_reply(connection, sequence);
        return nullptr;
    }
    std::free(error);
    return reply;
}
