// The display check before Qt starts, against display servers that take the connection and then
// never answer (a stopped server looks the same), close it, or answer: the one French line and
// the end of the check within its bound, or the way on to Qt. The bound is made short here.

#include "platform/DisplayCheck.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;
constexpr std::chrono::milliseconds Bound = 300ms;

// A listening Unix socket, at a path or (a leading '@') in the abstract namespace. The kernel
// completes connections into its backlog, so a client is connected and nobody ever answers.
class TListener {
public:
    explicit TListener(const std::string& where) : path_(where[0] == '@' ? "" : where) {
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::memcpy(address.sun_path, where.c_str(), where.size());
        if (where[0] == '@') {
            address.sun_path[0] = '\0';
        }
        fd_ = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + where.size());
        if (::bind(fd_, reinterpret_cast<const sockaddr*>(&address), length) != 0 ||
            ::listen(fd_, 8) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    TListener(const TListener&) = delete;
    TListener& operator=(const TListener&) = delete;
    ~TListener() {
        if (fd_ >= 0) {
            ::close(fd_);
            if (!path_.empty()) {
                ::unlink(path_.c_str());
            }
        }
    }
    bool Ok() const { return fd_ >= 0; }
    // A connection that a client made, within `wait`; -1 if none came.
    int Take(std::chrono::milliseconds wait) const {
        pollfd ready{fd_, POLLIN, 0};
        if (::poll(&ready, 1, static_cast<int>(wait.count())) != 1) {
            return -1;
        }
        return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
    }

private:
    std::string path_; // none in the abstract namespace
    int fd_ = -1;
};

// An X display number free for a listener of our own, in the abstract namespace where libxcb
// looks first; its listener stays open.
int FreeX11Display(std::unique_ptr<TListener>& listener) {
    for (int number = 9400; number < 9500; ++number) {
        auto candidate = std::make_unique<TListener>("@/tmp/.X11-unix/X" + std::to_string(number));
        if (candidate->Ok() &&
            ::access(("/tmp/.X11-unix/X" + std::to_string(number)).c_str(), F_OK) != 0) {
            listener = std::move(candidate);
            return number;
        }
    }
    return -1;
}

// A compositor that answers one client's first two requests (the registry, then a sync) with the
// globals it is given, as wl_registry.global events, and the sync's wl_callback.done; or, when
// told to, with the globals alone. Then it waits for the client to close.
class TCompositor {
public:
    explicit TCompositor(const std::string& where, std::vector<std::string> globals = {},
                         bool answersSync = true)
        : listener_(where), globals_(std::move(globals)), answersSync_(answersSync) {
        thread_ = std::thread([this] {
            const int connection = listener_.Take(std::chrono::seconds(5));
            if (connection < 0) {
                return;
            }
            if (::recv(connection, request_, sizeof request_, MSG_WAITALL) ==
                ssize_t{sizeof request_}) {
                std::vector<std::uint32_t> answer;
                std::uint32_t name = 1;
                for (const std::string& interface : globals_) {
                    // name, interface (its length with the nul, padded to 4), version
                    const auto length = static_cast<std::uint32_t>(interface.size() + 1);
                    std::vector<std::uint32_t> text((length + 3) / 4, 0);
                    std::memcpy(text.data(), interface.c_str(), interface.size());
                    const auto size = static_cast<std::uint32_t>(8 + 4 + 4 + text.size() * 4 + 4);
                    answer.insert(answer.end(), {request_[2], size << 16, name++, length});
                    answer.insert(answer.end(), text.begin(), text.end());
                    answer.push_back(1);
                }
                if (answersSync_) {
                    // wl_callback (the new id) .done (event 0) with a serial.
                    answer.insert(answer.end(), {request_[5], 12U << 16, 1});
                }
                (void)::send(connection, answer.data(), answer.size() * 4, MSG_NOSIGNAL);
            }
            char rest = 0;
            (void)::recv(connection, &rest, 1, 0);
            ::close(connection);
        });
    }
    TCompositor(const TCompositor&) = delete;
    TCompositor& operator=(const TCompositor&) = delete;
    ~TCompositor() { Join(); }
    bool Ok() const { return listener_.Ok(); }
    // The requests the client sent, once it has gone.
    const std::uint32_t* Request() {
        Join();
        return request_;
    }

private:
    void Join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    TListener listener_;
    std::vector<std::string> globals_;
    bool answersSync_;
    std::uint32_t request_[6] = {};
    std::thread thread_;
};

// The standard error of one call, how long the call took, and the arguments Qt is given.
struct TCheck {
    bool reported = false;
    QString error;
    std::chrono::milliseconds took{};
    QStringList arguments;
};

TCheck RunCheck(QStringList arguments = {}) {
    QTemporaryDir folder;
    const QByteArray path = folder.filePath(QStringLiteral("stderr")).toLocal8Bit();
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int into = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ::dup2(into, STDERR_FILENO);
    ::close(into);
    arguments.prepend(QStringLiteral("zovudaz"));
    std::vector<QByteArray> texts;
    std::vector<char*> pointers;
    for (const QString& argument : arguments) {
        texts.push_back(argument.toLocal8Bit());
    }
    for (QByteArray& text : texts) {
        pointers.push_back(text.data());
    }
    pointers.push_back(nullptr);
    int argc = static_cast<int>(texts.size());
    char** argv = pointers.data();
    const auto start = std::chrono::steady_clock::now();
    TCheck check;
    check.reported = ReportMissingDisplay(argc, argv, Bound);
    check.took = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QFile file(QString::fromLocal8Bit(path));
    if (file.open(QIODevice::ReadOnly)) {
        check.error = QString::fromUtf8(file.readAll());
    }
    for (int i = 1; i < argc; ++i) {
        check.arguments << QString::fromLocal8Bit(argv[i]);
    }
    return check;
}

QString Line(const QString& display) {
    return QStringLiteral("Zovudaz : aucun écran n'est disponible (impossible de joindre l'écran "
                          "%1).\n")
        .arg(display);
}

} // namespace

class TestDisplayCheck : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void init();
    void cleanup();
    void silentServer_data();
    void silentServer();
    void waylandThatClosesAtOnce();
    void waylandThatAnswers();
    void titleBars_data();
    void titleBars();
    void answeringServerAfterASilentOne_data();
    void answeringServerAfterASilentOne();

private:
    QTemporaryDir folder_;
};

void TestDisplayCheck::init() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "WAYLAND_SOCKET", "XDG_SESSION_TYPE"}) {
        qunsetenv(name);
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
}

void TestDisplayCheck::cleanup() {
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

void TestDisplayCheck::silentServer_data() {
    QTest::addColumn<bool>("wayland");
    QTest::newRow("X11") << false;
    QTest::newRow("Wayland") << true;
}

// Connected, and no answer: the line, within the bound (and only once the bound has passed, so
// the check did wait for the server rather than fail to reach it).
void TestDisplayCheck::silentServer() {
    QFETCH(bool, wayland);
    std::unique_ptr<TListener> listener;
    QString display;
    if (wayland) {
        display = folder_.filePath(QStringLiteral("wayland-silent"));
        listener = std::make_unique<TListener>(display.toStdString());
        qputenv("WAYLAND_DISPLAY", display.toLocal8Bit());
        qputenv("QT_QPA_PLATFORM", "wayland");
    } else {
        const int number = FreeX11Display(listener);
        QVERIFY2(number >= 0, "no free X display number between 9400 and 9500");
        display = QStringLiteral(":%1").arg(number);
        qputenv("DISPLAY", display.toLocal8Bit());
    }
    QVERIFY(listener->Ok());
    const TCheck check = RunCheck();
    QVERIFY(check.reported);
    QCOMPARE(check.error, Line(display));
    QVERIFY2(check.took >= Bound, qPrintable(QString::number(check.took.count())));
    QVERIFY2(check.took < Bound + 1500ms, qPrintable(QString::number(check.took.count())));
    const int connection = listener->Take(0ms);
    QVERIFY2(connection >= 0, "the check never connected");
    ::close(connection);
}

// A socket that takes the connection and closes it is no compositor: the line at once.
void TestDisplayCheck::waylandThatClosesAtOnce() {
    const QString display = folder_.filePath(QStringLiteral("wayland-closing"));
    TListener listener(display.toStdString());
    QVERIFY(listener.Ok());
    qputenv("WAYLAND_DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "wayland");
    std::thread closer([&] {
        const int connection = listener.Take(5s);
        if (connection >= 0) {
            ::close(connection);
        }
    });
    const TCheck check = RunCheck();
    closer.join();
    QVERIFY(check.reported);
    QCOMPARE(check.error, Line(display));
    QVERIFY2(check.took < Bound, qPrintable(QString::number(check.took.count())));
}

// A compositor that answers the sync: no line, Qt may start as it would.
void TestDisplayCheck::waylandThatAnswers() {
    const QString display = folder_.filePath(QStringLiteral("wayland-0"));
    TCompositor compositor(display.toStdString());
    QVERIFY(compositor.Ok());
    qputenv("WAYLAND_DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "wayland");
    const TCheck check = RunCheck();
    QVERIFY(!check.reported);
    QCOMPARE(check.error, QString());
    QCOMPARE(check.arguments, QStringList());
    // wl_display (object 1) .get_registry (request 1) and .sync (request 0), 12 bytes each, each
    // with a new object id.
    const std::uint32_t* request = compositor.Request();
    QCOMPARE(request[0], std::uint32_t{1});
    QCOMPARE(request[1], std::uint32_t{12U << 16 | 1});
    QCOMPARE(request[3], std::uint32_t{1});
    QCOMPARE(request[4], std::uint32_t{12U << 16});
    QVERIFY(request[2] >= 2);
    QVERIFY(request[5] >= 2 && request[5] != request[2]);
}

void TestDisplayCheck::titleBars_data() {
    QTest::addColumn<QStringList>("globals");
    QTest::addColumn<bool>("answersSync");
    QTest::addColumn<int>("drawsTitleBars"); // -1: not known
    const QStringList some{QStringLiteral("wl_compositor"), QStringLiteral("wl_seat"),
                           QStringLiteral("xdg_wm_base")};
    QTest::newRow("xdg-decoration offered (sway, KWin)")
        << (QStringList(some) << QStringLiteral("zxdg_decoration_manager_v1")) << true << 1;
    QTest::newRow("none offered (mutter)") << some << true << 0;
    QTest::newRow("no globals at all") << QStringList() << true << 0;
    QTest::newRow("a name that only begins the same")
        << (QStringList(some) << QStringLiteral("zxdg_decoration_manager_v10")) << true << 0;
    // Answered, so reached; the list never said it was whole.
    QTest::newRow("globals without the sync's answer")
        << (QStringList(some) << QStringLiteral("zxdg_decoration_manager_v1")) << false << -1;
}

// Whether the compositor draws the title bars is read from the globals it lists, and known only
// once it has listed them all.
void TestDisplayCheck::titleBars() {
    QFETCH(QStringList, globals);
    QFETCH(bool, answersSync);
    QFETCH(int, drawsTitleBars);
    std::vector<std::string> names;
    for (const QString& global : globals) {
        names.push_back(global.toStdString());
    }
    const QString display = folder_.filePath(QStringLiteral("wayland-2"));
    TCompositor compositor(display.toStdString(), names, answersSync);
    QVERIFY(compositor.Ok());
    qputenv("WAYLAND_DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "wayland");
    const TCheck check = RunCheck();
    QVERIFY(!check.reported);
    const std::optional<bool> said = CompositorDrawsTitleBars();
    QCOMPARE(said.has_value() ? int{*said} : -1, drawsTitleBars);
    if (answersSync) {
        QVERIFY2(check.took < Bound, qPrintable(QString::number(check.took.count())));
    }
}

void TestDisplayCheck::answeringServerAfterASilentOne_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("given");
    QTest::newRow("from the environment")
        << QStringList() << QStringList{QStringLiteral("-platform"), QStringLiteral("wayland")};
    QTest::newRow("from -platform")
        << QStringList{QStringLiteral("-platform"), QStringLiteral("xcb;wayland-egl")}
        << QStringList{QStringLiteral("-platform"), QStringLiteral("wayland-egl")};
}

// Qt would try the silent X server first and wait for ever: it is sent to the compositor that
// answered, without a line.
void TestDisplayCheck::answeringServerAfterASilentOne() {
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, given);
    std::unique_ptr<TListener> silent;
    const int number = FreeX11Display(silent);
    QVERIFY2(number >= 0, "no free X display number between 9400 and 9500");
    qputenv("DISPLAY", QByteArray(":") + QByteArray::number(number));
    const QString display = folder_.filePath(QStringLiteral("wayland-1"));
    TCompositor compositor(display.toStdString());
    QVERIFY(compositor.Ok());
    qputenv("WAYLAND_DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "xcb;wayland");
    const TCheck check = RunCheck(arguments);
    QVERIFY(!check.reported);
    QCOMPARE(check.error, QString());
    QCOMPARE(check.arguments, given);
}

QTEST_GUILESS_MAIN(TestDisplayCheck)
#include "tst_displaycheck.moc"
