#include "platform/desktop/WindowActivation.h"

#include "platform/desktop/WaylandActivation.h"
#include "platform/desktop/X11.h"

#include <QAbstractNativeEventFilter>
#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <deque>
#include <vector>

// The X11 side: the program's own connection, a marker window for fresh server times, and the
// root window's _NET_ACTIVE_WINDOW.
//
// A round trip: requests that want a reply are sent, then a zero-length property change on the
// marker. The server answers in order, so when its PropertyNotify is handed to the GUI thread the
// replies have been read already and are taken without waiting; the event's time is the server's
// time at that moment.
class TWindowActivation::TX11 : public QAbstractNativeEventFilter {
public:
    TX11(TWindowActivation& owner, xcb_connection_t* connection)
        : owner_(owner), connection_(connection) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }

    ~TX11() override {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        for (const TTrip& trip : trips_) {
            for (unsigned sequence : trip.Replies) {
                xcb_discard_reply(connection_, sequence);
            }
        }
        if (marker_ != 0) {
            xcb_destroy_window(connection_, marker_);
            xcb_flush(connection_);
        }
    }

    // Brings the window to the front with a fresh time: through the window manager when it
    // keeps _NET_ACTIVE_WINDOW, else by giving the window the input focus directly.
    void Request() {
        WhenReady([this] {
            const unsigned supported = AskSupported();
            RoundTrip({supported}, [this, supported](xcb_timestamp_t time) {
                if (Supports(supported)) {
                    xcb_client_message_event_t message{};
                    message.response_type = XCB_CLIENT_MESSAGE;
                    message.format = 32;
                    message.window = window_;
                    message.type = activeWindow_;
                    message.data.data32[0] = 1; // from an application, for its user
                    message.data.data32[1] = time;
                    message.data.data32[2] = XCB_NONE; // none of ours is active
                    // To the window manager alone, as the convention has it; Qt, which listens
                    // on the root for less, does not hear it and take it for an activation.
                    xcb_send_event(connection_, 0, root_,
                                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT |
                                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                                   reinterpret_cast<const char*>(&message));
                } else {
                    xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_PARENT, window_, time);
                }
                xcb_flush(connection_);
            });
        });
    }

    // Reads what the window manager says is active, and tells the owner when it is the window.
    void Check() {
        WhenReady([this] {
            const unsigned supported = AskSupported();
            const unsigned active =
                xcb_get_property(connection_, 0, root_, activeWindow_, XCB_ATOM_WINDOW, 0, 1)
                    .sequence;
            RoundTrip({supported, active}, [this, supported, active](xcb_timestamp_t) {
                const bool managed = Supports(supported);
                const xcb_window_t named = WindowValue(active);
                // Without a window manager that keeps the property, the keyboard focus that Qt
                // reports is the real one.
                const bool isActive = managed ? named == window_ : owner_.window_->isActiveWindow();
                if (isActive) {
                    // Told from the loop, not from inside Qt's event handling.
                    QTimer::singleShot(0, &owner_, [&owner = owner_] { owner.Active(); });
                }
            });
        });
    }

    // False once the X side could not be set up (the window's X window was gone): Qt's own
    // way is taken from then on.
    bool Usable() const { return !broken_; }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type != "xcb_generic_event_t") {
            return false;
        }
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & ~0x80) != XCB_PROPERTY_NOTIFY) {
            return false;
        }
        const auto* change = reinterpret_cast<const xcb_property_notify_event_t*>(event);
        if (marker_ != 0 && change->window == marker_) {
            if (!trips_.empty()) {
                TTrip trip = std::move(trips_.front());
                trips_.pop_front();
                trip.Then(change->time);
            }
            return true;
        }
        if (ready_ && change->window == root_ && change->atom == activeWindow_) {
            Check();
        }
        return false;
    }

private:
    struct TTrip {
        std::vector<unsigned> Replies;
        std::function<void(xcb_timestamp_t)> Then;
    };

    // The marker, the atoms and the root are had with the first round trip, once the window has
    // its X window.
    void WhenReady(std::function<void()> work) {
        if (ready_) {
            work();
            return;
        }
        waiting_.push_back(std::move(work));
        if (marker_ != 0) {
            return;
        }
        window_ = static_cast<xcb_window_t>(owner_.window_->winId());
        marker_ = xcb_generate_id(connection_);
        const std::uint32_t events = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // Input-only and never mapped: it neither shows nor takes input.
        xcb_create_window(connection_, 0, marker_, window_, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &events);
        const unsigned active = X11AskAtom(connection_, "_NET_ACTIVE_WINDOW");
        const unsigned supported = X11AskAtom(connection_, "_NET_SUPPORTED");
        const unsigned geometry = xcb_get_geometry(connection_, window_).sequence;
        RoundTrip({active, supported, geometry}, [this, active, supported,
                                                  geometry](xcb_timestamp_t) {
            activeWindow_ = X11TakeAtom(connection_, "_NET_ACTIVE_WINDOW", active);
            supported_ = X11TakeAtom(connection_, "_NET_SUPPORTED", supported);
            if (auto* reply =
                    static_cast<xcb_get_geometry_reply_t*>(X11TakeReply(connection_, geometry))) {
                root_ = reply->root;
                std::free(reply);
            }
            ready_ = activeWindow_ != 0 && supported_ != 0 && root_ != 0;
            broken_ = !ready_;
            std::vector<std::function<void()>> waiting = std::move(waiting_);
            waiting_.clear();
            if (ready_) {
                for (auto& work : waiting) {
                    work();
                }
            }
        });
    }

    unsigned AskSupported() {
        return xcb_get_property(connection_, 0, root_, supported_, XCB_ATOM_ATOM, 0, 4096).sequence;
    }

    void RoundTrip(std::vector<unsigned> replies, std::function<void(xcb_timestamp_t)> then) {
        trips_.push_back({std::move(replies), std::move(then)});
        xcb_change_property(connection_, XCB_PROP_MODE_APPEND, marker_, XCB_ATOM_WM_NAME,
                            XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(connection_);
    }

    // Whether the root's _NET_SUPPORTED lists _NET_ACTIVE_WINDOW.
    bool Supports(unsigned sequence) {
        auto* reply = static_cast<xcb_get_property_reply_t*>(X11TakeReply(connection_, sequence));
        bool found = false;
        if (reply != nullptr && reply->type == XCB_ATOM_ATOM && reply->format == 32) {
            const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply));
            const int count = xcb_get_property_value_length(reply) / 4;
            for (int i = 0; i < count && !found; ++i) {
                found = atoms[i] == activeWindow_;
            }
        }
        std::free(reply);
        return found;
    }

    xcb_window_t WindowValue(unsigned sequence) {
        auto* reply = static_cast<xcb_get_property_reply_t*>(X11TakeReply(connection_, sequence));
        xcb_window_t window = XCB_NONE;
        if (reply != nullptr && reply->type == XCB_ATOM_WINDOW && reply->format == 32 &&
            xcb_get_property_value_length(reply) >= 4) {
            window = *static_cast<const xcb_window_t*>(xcb_get_property_value(reply));
        }
        std::free(reply);
        return window;
    }

    TWindowActivation& owner_;
    xcb_connection_t* connection_;
    xcb_window_t window_ = 0;
    xcb_window_t marker_ = 0;
    xcb_window_t root_ = 0;
    xcb_atom_t activeWindow_ = 0;
    xcb_atom_t supported_ = 0;
    bool ready_ = false;
    bool broken_ = false;
    std::vector<std::function<void()>> waiting_;
    std::deque<TTrip> trips_;
};

TWindowActivation::TWindowActivation(QWidget* window) : QObject(window), window_(window) {
    if (xcb_connection_t* const connection = X11Connection(); connection != nullptr) {
        x11_ = std::make_unique<TX11>(*this, connection);
    } else {
        wayland_ = TWaylandActivation::For(window);
    }
}

TWindowActivation::~TWindowActivation() = default;

void TWindowActivation::Request(const QString& token) {
    if (window_->isMinimized()) {
        window_->showNormal();
    }
    window_->raise();
    if (x11_ && x11_->Usable()) {
        x11_->Request();
        return;
    }
    // On Wayland: with the token handed over, or with one asked for.
    if (wayland_ && wayland_->Activate(token)) {
        return;
    }
    // Without the program's own Wayland parts, Qt's Wayland plugin takes a token handed over from
    // the environment when the window asks to be activated. It is removed afterwards in any case,
    // so that no program started later inherits it.
    const bool handOver =
        !token.isEmpty() && QGuiApplication::platformName() == QLatin1String("wayland");
    if (handOver) {
        qputenv("XDG_ACTIVATION_TOKEN", token.toUtf8());
    }
    window_->activateWindow();
    if (handOver) {
        qunsetenv("XDG_ACTIVATION_TOKEN");
    }
}

void TWindowActivation::TakeKeyboard() {
    if (!window_->isVisible() || window_->isMinimized()) {
        return;
    }
    if (x11_ && x11_->Usable()) {
        x11_->Request();
        return;
    }
    if (wayland_ && wayland_->Activate()) {
        return;
    }
    window_->activateWindow();
}

TWindowActivation* TWindowActivation::Of(QWidget* window) {
    return window != nullptr
               ? window->findChild<TWindowActivation*>(QString(), Qt::FindDirectChildrenOnly)
               : nullptr;
}

void TWindowActivation::Alert() {
    // X11: the window demands attention; Qt 6.8 on Wayland: a token of its own, activated.
    QApplication::alert(window_);
    if (wayland_ && !TWaylandActivation::QtAlerts()) {
        wayland_->Activate();
    }
}

void TWindowActivation::Reported() {
    if (x11_ && x11_->Usable()) {
        x11_->Check();
        return;
    }
    Active();
}

void TWindowActivation::Active() {
    if (OnActive) {
        OnActive();
    }
}
