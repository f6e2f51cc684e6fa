#include "platform/desktop/WaylandActivation.h"

#include <QGuiApplication>
#include <QWidget>
#include <QWindow>

#if ZOVUDAZ_WAYLAND

#include "platform/desktop/WaylandLibrary.h"

#include <qpa/qplatformnativeinterface.h>

#include <wayland-client-protocol.h> // the requests' numbers and the listeners' types

#include "xdg-activation-v1-client-protocol.h"

#include <cstring>
#include <vector>

// The program's own objects on Qt's connection: a registry, through which the compositor's
// xdg_activation_v1 is bound, and the tokens asked for and not answered yet. Their events are
// dispatched by Qt's loop, on the GUI thread, with Qt's own.
class TWaylandActivation::TImpl {
public:
    TImpl(const TWaylandLibrary& wayland, QWidget* window, QPlatformNativeInterface* native,
          wl_display* display)
        : wayland_(wayland), window_(window), native_(native), display_(display) {
        registry_ = reinterpret_cast<wl_registry*>(wayland_.Request(
            display_, WL_DISPLAY_GET_REGISTRY, wayland_.RegistryInterface, 0, nullptr));
        static const wl_registry_listener listener = {&TImpl::Global, &TImpl::GlobalRemoved};
        wayland_.AddListener(registry_, &listener, this);
        Flush();
    }

    ~TImpl() {
        for (xdg_activation_token_v1* token : tokens_) {
            DestroyToken(token);
        }
        if (activation_ != nullptr) {
            DestroyActivation();
        }
        wayland_.Forget(registry_);
        Flush();
    }

    bool Offered() const { return activation_ != nullptr; }

    bool Activate(const QString& token) {
        wl_surface* surface = Surface(window_->windowHandle());
        if (activation_ == nullptr || surface == nullptr) {
            return false;
        }
        if (!token.isEmpty()) {
            wayland_.Request(activation_, XDG_ACTIVATION_V1_ACTIVATE, nullptr, 0,
                             token.toUtf8().constData(), surface);
            Flush();
            return true;
        }
        auto* asked = reinterpret_cast<xdg_activation_token_v1*>(
            wayland_.Request(activation_, XDG_ACTIVATION_V1_GET_ACTIVATION_TOKEN,
                             &xdg_activation_token_v1_interface, 0, nullptr));
        static const xdg_activation_token_v1_listener listener = {&TImpl::Done};
        wayland_.AddListener(asked, &listener, this);
        tokens_.push_back(asked);
        // The token is asked for by the program's window that has the keyboard, with the serial
        // of the user's last input: a compositor then lets the focus pass to the main window.
        // When none has it (the user is in another program), it is asked for by the main window
        // alone: a compositor refuses a serial whose surface has no keyboard (wlroots), and
        // without one it marks the window or tells the user.
        wl_surface* from = surface;
        if (QWindow* focused = QGuiApplication::focusWindow()) {
            std::uint32_t serial = 0;
            wl_seat* seat = LastInputSeat(serial);
            if (wl_surface* focusedSurface = Surface(focused);
                focusedSurface != nullptr && seat != nullptr && serial != 0) {
                from = focusedSurface;
                wayland_.Request(asked, XDG_ACTIVATION_TOKEN_V1_SET_SERIAL, nullptr, 0, serial,
                                 seat);
            }
        }
        wayland_.Request(asked, XDG_ACTIVATION_TOKEN_V1_SET_SURFACE, nullptr, 0, from);
        const QByteArray appId = QGuiApplication::desktopFileName().toUtf8();
        if (!appId.isEmpty()) {
            wayland_.Request(asked, XDG_ACTIVATION_TOKEN_V1_SET_APP_ID, nullptr, 0,
                             appId.constData());
        }
        wayland_.Request(asked, XDG_ACTIVATION_TOKEN_V1_COMMIT, nullptr, 0);
        Flush();
        return true;
    }

private:
    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t) {
        auto* self = static_cast<TImpl*>(data);
        if (std::strcmp(interface, xdg_activation_v1_interface.name) == 0 &&
            self->activation_ == nullptr) {
            self->activationName_ = name;
            self->activation_ = self->wayland_.Bind<xdg_activation_v1>(
                registry, name, &xdg_activation_v1_interface, 1);
        } else if (std::strcmp(interface, self->wayland_.SeatInterface->name) == 0) {
            self->seats_.push_back(name);
        }
    }

    static void GlobalRemoved(void* data, wl_registry*, std::uint32_t name) {
        auto* self = static_cast<TImpl*>(data);
        std::erase(self->seats_, name);
        if (self->activation_ != nullptr && name == self->activationName_) {
            self->DestroyActivation();
        }
    }

    static void Done(void* data, xdg_activation_token_v1* asked, const char* token) {
        auto* self = static_cast<TImpl*>(data);
        std::erase(self->tokens_, asked);
        self->DestroyToken(asked);
        // The window's surface as it is now: it may have been made anew meanwhile.
        if (wl_surface* surface = self->Surface(self->window_->windowHandle());
            surface != nullptr && self->activation_ != nullptr) {
            self->wayland_.Request(self->activation_, XDG_ACTIVATION_V1_ACTIVATE, nullptr, 0, token,
                                   surface);
        }
        self->Flush();
    }

    wl_surface* Surface(QWindow* window) const {
        if (window == nullptr || window->handle() == nullptr) {
            return nullptr;
        }
        return static_cast<wl_surface*>(native_->nativeResourceForWindow("surface", window));
    }

    // Qt's seat and the serial of the last input it was given, when the compositor has a seat
    // at all (Qt 6.4 is asked only then: it looks its seat up without checking for one).
    wl_seat* LastInputSeat(std::uint32_t& serial) const {
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
        if (auto* app = qGuiApp->nativeInterface<QNativeInterface::QWaylandApplication>()) {
            serial = app->lastInputSerial();
            return app->lastInputSeat();
        }
        return nullptr;
#else
        if (seats_.empty()) {
            return nullptr;
        }
        serial = static_cast<std::uint32_t>(
            reinterpret_cast<quintptr>(native_->nativeResourceForIntegration("serial")));
        return static_cast<wl_seat*>(native_->nativeResourceForIntegration("wl_seat"));
#endif
    }

    void DestroyToken(xdg_activation_token_v1* token) const {
        wayland_.Request(token, XDG_ACTIVATION_TOKEN_V1_DESTROY, nullptr, WL_MARSHAL_FLAG_DESTROY);
    }

    void DestroyActivation() {
        wayland_.Request(activation_, XDG_ACTIVATION_V1_DESTROY, nullptr, WL_MARSHAL_FLAG_DESTROY);
        activation_ = nullptr;
    }

    // Sends what was asked without waiting: a full socket is left to Qt's next flush.
    void Flush() {
        wayland_.DisplayFlush(display_);
    }

    const TWaylandLibrary& wayland_;
    QWidget* window_;
    QPlatformNativeInterface* native_;
    wl_display* display_;
    wl_registry* registry_ = nullptr;
    xdg_activation_v1* activation_ = nullptr;
    std::uint32_t activationName_ = 0;
    std::vector<std::uint32_t> seats_;
    std::vector<xdg_activation_token_v1*> tokens_;
};

std::unique_ptr<TWaylandActivation> TWaylandActivation::For(QWidget* window) {
    if (QGuiApplication::platformName() != QLatin1String("wayland")) {
        return nullptr;
    }
    QPlatformNativeInterface* native = QGuiApplication::platformNativeInterface();
    auto* display =
        native != nullptr
            ? static_cast<wl_display*>(native->nativeResourceForIntegration("wl_display"))
            : nullptr;
    // Qt's Wayland plug-in has loaded the library by now: this finds it.
    const TWaylandLibrary* wayland = display != nullptr ? WaylandLibrary() : nullptr;
    if (wayland == nullptr) {
        return nullptr;
    }
    std::unique_ptr<TWaylandActivation> made(new TWaylandActivation);
    made->impl_ = std::make_unique<TImpl>(*wayland, window, native, display);
    return made;
}

bool TWaylandActivation::Activate(const QString& token) {
    return impl_->Activate(token);
}

bool TWaylandActivation::Offered() const {
    return impl_->Offered();
}

#else // built without the Wayland parts

class TWaylandActivation::TImpl {};

std::unique_ptr<TWaylandActivation> TWaylandActivation::For(QWidget*) {
    return nullptr;
}

bool TWaylandActivation::Activate(const QString&) {
    return false;
}

bool TWaylandActivation::Offered() const {
    return false;
}

#endif

TWaylandActivation::TWaylandActivation() = default;

TWaylandActivation::~TWaylandActivation() = default;
