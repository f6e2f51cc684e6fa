#pragma once
// A notification server that shows nothing, for a private session bus: it keeps what it was
// asked, and answers as a server does (a notification sent again in place of another keeps that
// one's id).

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariantMap>

namespace zovudaz_test {

class TFakeNotifications : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.Notifications")
public:
    struct TNotice {
        QString App;
        uint Replaces;
        QString Icon;
        QString Summary;
        QString Body;
        QStringList Actions;
        QVariantMap Hints;
        int Timeout;
    };
    QList<TNotice> Notices;
    QList<uint> Closed;
    // The id of the last new notification.
    uint NextId = 41;
    // The name the server gives itself ("gnome-shell" for GNOME Shell), and how often it was
    // asked for it.
    QString Name = QStringLiteral("fake");
    int NameAsked = 0;

public Q_SLOTS:
    uint Notify(const QString& app, uint replaces, const QString& icon, const QString& summary,
                const QString& body, const QStringList& actions, const QVariantMap& hints,
                int timeout) {
        Notices.append({app, replaces, icon, summary, body, actions, hints, timeout});
        return replaces != 0 ? replaces : ++NextId;
    }
    void CloseNotification(uint id) {
        Closed.append(id);
        Q_EMIT NotificationClosed(id, 3);
    }
    QStringList GetCapabilities() { return {QStringLiteral("actions"), QStringLiteral("body")}; }
    QString GetServerInformation(QString& vendor, QString& version, QString& specVersion) {
        ++NameAsked;
        vendor = QStringLiteral("Zovudaz tests");
        version = QStringLiteral("1");
        specVersion = QStringLiteral("1.2");
        return Name;
    }

Q_SIGNALS:
    // ActionInvoked and ActivationToken are sent by hand, to everyone or to the program alone.
    void NotificationClosed(uint id, uint reason);
};

} // namespace zovudaz_test
