#include "platform/desktop/DesktopServices.h"

#include "platform/desktop/DesktopBus.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QStringList>

#include <utility>
#include <vector>

// ------------------------------------------------------------------------------ TLauncherEntry

TLauncherEntry::TLauncherEntry(QObject* parent)
    : QObject(parent), path_(QStringLiteral("/com/canonical/unity/launcherentry/%1")
                                 .arg(QCoreApplication::applicationPid())) {}

TLauncherEntry::~TLauncherEntry() {
    if (shown_ != TShown::Nothing && bus_.isConnected()) {
        QDBusMessage update =
            QDBusMessage::createSignal(path_, QLatin1String(Interface), QStringLiteral("Update"));
        update << AppUri()
               << QVariantMap{{QStringLiteral("progress-visible"), false},
                              {QStringLiteral("urgent"), false}};
        bus_.send(update);
    }
}

QString TLauncherEntry::AppUri() {
    return QStringLiteral("application://%1.desktop").arg(QLatin1String(DesktopEntryId));
}

void TLauncherEntry::Started() {
    percent_ = 0;
    QVariantMap properties{{QStringLiteral("progress"), 0.0},
                           {QStringLiteral("progress-visible"), true}};
    if (shown_ == TShown::Urgent) {
        properties.insert(QStringLiteral("urgent"), false);
    }
    shown_ = TShown::Progress;
    Send(properties);
}

void TLauncherEntry::Ticked(int percent, bool finished, bool seen) {
    if (shown_ != TShown::Progress) {
        return;
    }
    if (finished) {
        // Seen at once, the entry need not ask for attention: it goes back to its idle look.
        percent_ = 100;
        shown_ = seen ? TShown::Nothing : TShown::Urgent;
        Send({{QStringLiteral("progress"), 1.0},
              {QStringLiteral("progress-visible"), !seen},
              {QStringLiteral("urgent"), !seen}});
        return;
    }
    if (percent != percent_) {
        percent_ = percent;
        Send({{QStringLiteral("progress"), percent / 100.0},
              {QStringLiteral("progress-visible"), true}});
    }
}

void TLauncherEntry::Seen() {
    if (shown_ != TShown::Urgent) {
        return;
    }
    shown_ = TShown::Nothing;
    Send({{QStringLiteral("urgent"), false}, {QStringLiteral("progress-visible"), false}});
}

void TLauncherEntry::Send(const QVariantMap& properties) {
    QDBusMessage update =
        QDBusMessage::createSignal(path_, QLatin1String(Interface), QStringLiteral("Update"));
    update << AppUri() << properties;
    // A signal has no answer: sending only queues it.
    WithBus(TBusKind::Session, this, [this, update](QDBusConnection bus) {
        bus_ = bus;
        bus.send(update);
    });
}

// ----------------------------------------------------------------------------- TFinishNotifier

namespace {

QDBusMessage NotificationsCall(const char* method) {
    return QDBusMessage::createMethodCall(
        QLatin1String(TFinishNotifier::Service), QLatin1String(TFinishNotifier::Path),
        QLatin1String(TFinishNotifier::Service), QLatin1String(method));
}

} // namespace

TFinishNotifier::TFinishNotifier(QObject* parent) : QObject(parent) {}

TFinishNotifier::~TFinishNotifier() {
    if (id_ != 0 && bus_.isConnected()) {
        // Sent without waiting for an answer, which would come too late.
        QDBusMessage call = NotificationsCall("CloseNotification");
        call << uint{id_};
        bus_.send(call);
    }
}

void TFinishNotifier::NotifyAloud() {
    if (id_ != 0 || waiting_) {
        Notify(body_, false);
    }
}

void TFinishNotifier::Notify(const QString& body, bool quiet) {
    body_ = body;
    const std::uint64_t ask = ++asked_;
    waiting_ = true;
    const std::uint32_t replaces = id_;
    WithBus(TBusKind::Session, this, [this, ask, replaces, body, quiet](QDBusConnection bus) {
        if (ask != asked_) {
            return; // withdrawn while the bus was being reached
        }
        // The server's signals are taken from any sender and sorted out on arrival: naming the
        // service here would make Qt ask the bus for its owner and wait for the answer.
        if (bus_.name() != bus.name()) {
            bus_ = bus;
            const QString service;
            const QString path = QLatin1String(Path);
            const QString interface = QLatin1String(Service);
            bus.connect(service, path, interface, QStringLiteral("ActionInvoked"), this,
                        SLOT(ActionInvoked(uint, QString, QDBusMessage)));
            bus.connect(service, path, interface, QStringLiteral("ActivationToken"), this,
                        SLOT(ActivationToken(uint, QString, QDBusMessage)));
            bus.connect(service, path, interface, QStringLiteral("NotificationClosed"), this,
                        SLOT(NotificationClosed(uint, uint, QDBusMessage)));
        }
        WithServerName(bus, [this, bus, ask, replaces, body, quiet] {
            if (ask == asked_) {
                Send(bus, ask, replaces, body, quiet);
            } // else withdrawn while the server was being asked its name
        });
    });
}

void TFinishNotifier::Prepare() {
    WithBus(TBusKind::Session, this, [this](QDBusConnection bus) { WithServerName(bus, {}); });
}

void TFinishNotifier::WithServerName(QDBusConnection bus, std::function<void()> then) {
    if (!serverName_.isEmpty()) {
        if (then) {
            then();
        }
        return;
    }
    if (then) {
        named_.push_back(std::move(then));
    }
    if (naming_) {
        return;
    }
    naming_ = true;
    auto* watcher =
        new QDBusPendingCallWatcher(bus.asyncCall(NotificationsCall("GetServerInformation")), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                naming_ = false;
                const QDBusPendingReply<QString, QString, QString, QString> reply = *answered;
                // Without an answer the server is taken for any other, and asked again next time.
                if (!reply.isError()) {
                    serverName_ = reply.argumentAt<0>();
                }
                std::vector<std::function<void()>> waiting = std::move(named_);
                named_.clear();
                for (const std::function<void()>& then : waiting) {
                    then();
                }
            });
}

void TFinishNotifier::Send(QDBusConnection bus, std::uint64_t ask, std::uint32_t replaces,
                           const QString& body, bool quiet) {
    // Who will show it: asked just before the notification, on the same connection, the bus
    // answers with the owner it then hands the notification to.
    owner_.clear();
    LearnServer(bus, ask);
    QDBusMessage call = NotificationsCall("Notify");
    // The desktop entry names the program to the server, which GNOME Shell brings to the front
    // when the notification is chosen (after the sender's process, which is this one).
    QVariantMap hints{
        {QStringLiteral("urgency"), QVariant::fromValue(static_cast<uchar>(2))},
        {QStringLiteral("desktop-entry"), QString::fromLatin1(DesktopEntryId)},
    };
    if (quiet) {
        hints.insert(QStringLiteral("suppress-sound"), true);
    }
    QStringList actions;
    if (serverName_ != QLatin1String(GnomeShell)) {
        actions = QStringList{QStringLiteral("default"), QStringLiteral("Afficher")};
    }
    // The body may be read as markup: its text is escaped.
    call << QStringLiteral("Zovudaz") << uint{replaces} << QString::fromLatin1(DesktopEntryId)
         << QStringLiteral("C'est prêt !") << body.toHtmlEscaped() << actions << hints
         << 0; // never expires
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, ask, bus](QDBusPendingCallWatcher* answered) {
                answered->deleteLater();
                const QDBusPendingReply<uint> reply = *answered;
                if (reply.isError()) {
                    if (ask == asked_) {
                        waiting_ = false;
                    }
                    return;
                }
                if (ask != asked_) {
                    // Withdrawn, or replaced, before the server answered.
                    Close(reply.value());
                    return;
                }
                waiting_ = false;
                id_ = reply.value();
                server_ = owner_;
                token_.clear();
                if (server_.isEmpty()) {
                    // The name had no owner yet: the notification started the server. It
                    // owns the name now that it has answered.
                    LearnServer(bus, ask);
                }
            });
}

void TFinishNotifier::Withdraw() {
    if (waiting_) {
        // The answer, when it comes, is closed at once.
        ++asked_;
        waiting_ = false;
    }
    if (id_ != 0) {
        Close(id_);
        id_ = 0;
        server_.clear();
    }
}

void TFinishNotifier::Close(std::uint32_t id) {
    WithBus(TBusKind::Session, this, [this, id](QDBusConnection bus) {
        QDBusMessage call = NotificationsCall("CloseNotification");
        call << uint{id};
        // The answer tells nothing worth knowing: a notice already gone is an error.
        auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
        connect(watcher, &QDBusPendingCallWatcher::finished, watcher, &QObject::deleteLater);
    });
}

void TFinishNotifier::LearnServer(QDBusConnection bus, std::uint64_t ask) {
    AskNameOwner(bus, QLatin1String(Service), this, [this, ask](const QString& owner) {
        if (ask != asked_) {
            return;
        }
        owner_ = owner;
        if (!waiting_ && id_ != 0) {
            server_ = owner_;
        }
    });
}

bool TFinishNotifier::FromOurs(uint id, const QDBusMessage& message) const {
    return id_ != 0 && id == id_ && !server_.isEmpty() && message.service() == server_;
}

void TFinishNotifier::ActivationToken(uint id, const QString& token, const QDBusMessage& message) {
    if (FromOurs(id, message)) {
        token_ = token;
    }
}

void TFinishNotifier::ActionInvoked(uint id, const QString& action, const QDBusMessage& message) {
    if (!FromOurs(id, message) || action != QLatin1String("default")) {
        return;
    }
    // On Wayland the token the server handed over for the user's choice lets the window come
    // to the front; it is good for this one choice.
    const QString token = std::exchange(token_, QString());
    if (OnChosen) {
        OnChosen(token);
    }
}

void TFinishNotifier::NotificationClosed(uint id, uint, const QDBusMessage& message) {
    if (FromOurs(id, message)) {
        id_ = 0;
        server_.clear();
        token_.clear();
    }
}

// ---------------------------------------------------------------------------- TDesktopServices

TDesktopServices::TDesktopServices(QObject* parent)
    : QObject(parent), Launcher(new TLauncherEntry(this)), Notifier(new TFinishNotifier(this)) {}

void TDesktopServices::CountdownStarted() {
    Notifier->Withdraw();
    Notifier->Prepare();
    Launcher->Started();
}

void TDesktopServices::CountdownTicked(int percent, bool finished, const QString& summaryLine,
                                       bool windowActive) {
    Launcher->Ticked(percent, finished, windowActive);
    if (finished && !windowActive) {
        Notifier->Notify(summaryLine);
    }
}

void TDesktopServices::WindowActivated() {
    Launcher->Seen();
    Notifier->Withdraw();
}
