// The display check before Qt starts, against display servers that take the connection and then
// never answer (a stopped server looks the same), close it, or answer: the one French line and
// the end of the check within its bound, or the way on to Qt. The bound is made short here.

#include "platform/core/Worker.h"
#include "platform/shell/DisplayCheck.h"
#include "platform/shell/StartWatch.h"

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

// What a fake compositor answers to a client's first two requests (the registry, then a sync).
enum class THow {
    Whole,       // the globals it is given, as wl_registry.global events, and wl_callback.done
    GlobalsOnly, // the globals, and never the sync's answer
    Garbage,     // bytes that are no Wayland message
    Malformed,   // a global whose interface's length runs past the end of its message, then done
};

// A compositor that answers one client's first two requests as told, and then nothing, until the
// client closes.
class TCompositor {
public:
    explicit TCompositor(const std::string& where, std::vector<std::string> globals = {},
                         THow how = THow::Whole)
        : listener_(where), globals_(std::move(globals)), how_(how) {
        thread_ = std::thread([this] {
            const int connection = listener_.Take(std::chrono::seconds(5));
            if (connection < 0) {
                return;
            }
            if (::recv(connection, request_, sizeof request_, MSG_WAITALL) ==
                ssize_t{sizeof request_}) {
                const std::vector<std::uint32_t> answer = Answer();
                (void)::send(connection, answer.data(), answer.size() * 4, MSG_NOSIGNAL);
            }
            char rest[64];
            while (::recv(connection, rest, sizeof rest, 0) > 0) {
            }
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
    std::vector<std::uint32_t> Answer() const {
        std::vector<std::uint32_t> answer;
        if (how_ == THow::Garbage) {
            answer.assign(8, 0xdeadbeefU);
            return answer;
        }
        std::uint32_t name = 1;
        for (const std::string& interface : globals_) {
            // name, interface (its length with the nul, padded to 4), version
            const auto length = static_cast<std::uint32_t>(interface.size() + 1);
            std::vector<std::uint32_t> text((length + 3) / 4, 0);
            std::memcpy(text.data(), interface.c_str(), interface.size());
            const auto size = static_cast<std::uint32_t>(8 + 4 + 4 + text.size() * 4 + 4);
            answer.insert(answer.end(), {request_[2], size << 16, name++,
                                         how_ == THow::Malformed ? length + 64 : length});
            answer.insert(answer.end(), text.begin(), text.end());
            answer.push_back(1);
        }
        if (how_ != THow::GlobalsOnly) {
            // wl_callback (the new id) .done (event 0) with a serial.
            answer.insert(answer.end(), {request_[5], 12U << 16, 1});
        }
        return answer;
    }
    void Join() {
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    TListener listener_;
    std::vector<std::string> globals_;
    THow how_;
    std::uint32_t request_[6] = {};
    std::thread thread_;
};

// The standard error of one call, how long the call took, and the arguments Qt is given.
struct TCheck {
    bool reported = false;
    TDisplayCheck result;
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
    check.result = CheckDisplay(argc, argv, Bound);
    check.reported = check.result.Missing;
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

const QStringList SomeGlobals{QStringLiteral("wl_compositor"), QStringLiteral("wl_seat"),
                              QStringLiteral("xdg_wm_base")};

std::vector<std::string> Names(const QStringList& globals) {
    std::vector<std::string> names;
    for (const QString& global : globals) {
        names.push_back(global.toStdString());
    }
    return names;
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
    void waylandThatStops_data();
    void waylandThatStops();
    void waylandThatAnswersAndFreezes();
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
    TCheck check = RunCheck();
    QVERIFY(!check.reported);
    QCOMPARE(check.error, QString());
    QCOMPARE(check.arguments, QStringList());
    QCOMPARE(check.result.Display, display.toStdString());
    QVERIFY(check.result.Link != nullptr); // kept for the start's watch
    check.result.Link.reset();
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
    QTest::addColumn<bool>("drawsTitleBars");
    QTest::newRow("xdg-decoration offered (sway, KWin)")
        << (QStringList(SomeGlobals) << QStringLiteral("zxdg_decoration_manager_v1")) << true;
    QTest::newRow("none offered (mutter)") << SomeGlobals << false;
    QTest::newRow("no globals at all") << QStringList() << false;
    QTest::newRow("a name that only begins the same")
        << (QStringList(SomeGlobals) << QStringLiteral("zxdg_decoration_manager_v10")) << false;
}

// Whether the compositor draws the title bars is read from the globals it lists, and known once
// it has listed them all.
void TestDisplayCheck::titleBars() {
    QFETCH(QStringList, globals);
    QFETCH(bool, drawsTitleBars);
    const QString display = folder_.filePath(QStringLiteral("wayland-2"));
    TCompositor compositor(display.toStdString(), Names(globals));
    QVERIFY(compositor.Ok());
    qputenv("WAYLAND_DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "wayland");
    const TCheck check = RunCheck();
    QVERIFY(!check.reported);
    QCOMPARE(check.result.CompositorDrawsTitleBars, std::optional<bool>(drawsTitleBars));
    QVERIFY2(check.took < Bound, qPrintable(QString::number(check.took.count())));
}

void TestDisplayCheck::waylandThatStops_data() {
    QTest::addColumn<int>("how");
    QTest::addColumn<QStringList>("globals");
    QTest::newRow("garbage, then silence") << int(THow::Garbage) << QStringList();
    QTest::newRow("one global, then silence")
        << int(THow::GlobalsOnly) << QStringList{QStringLiteral("wl_compositor")};
    QTest::newRow("every global, and never the sync's answer")
        << int(THow::GlobalsOnly)
        << (QStringList(SomeGlobals) << QStringLiteral("zxdg_decoration_manager_v1"));
    QTest::newRow("a global cut short, then the sync's answer")
        << int(THow::Malformed) << SomeGlobals;
}

// A compositor that answers a little, or what is no Wayland message, and then nothing has not
// been reached: Qt would wait for ever on it. The line, within the bound.
void TestDisplayCheck::waylandThatStops() {
    QFETCH(int, how);
    QFETCH(QStringList, globals);
    const QString display = folder_.filePath(QStringLiteral("wayland-stops"));
    TCompositor compositor(display.toStdString(), Names(globals), THow(how));
    QVERIFY(compositor.Ok());
    qputenv("WAYLAND_DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "wayland");
    const TCheck check = RunCheck();
    QVERIFY(check.reported);
    QCOMPARE(check.error, Line(display));
    QVERIFY(check.result.Link == nullptr);
    QVERIFY2(check.took < Bound + 1500ms, qPrintable(QString::number(check.took.count())));
}

// A compositor that answers the check in full and then freezes: the check lets Qt start, and the
// start's watch, on the check's own connection, says it within its bound.
void TestDisplayCheck::waylandThatAnswersAndFreezes() {
    const QString display = folder_.filePath(QStringLiteral("wayland-freezes"));
    TCompositor compositor(display.toStdString(), Names(SomeGlobals));
    QVERIFY(compositor.Ok());
    qputenv("WAYLAND_DISPLAY", display.toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "wayland");
    TCheck check = RunCheck();
    QVERIFY(!check.reported);
    QVERIFY(check.result.Link != nullptr);
    const auto armed = std::chrono::steady_clock::now();
    const auto expiry = std::make_shared<TAnswer<std::chrono::milliseconds>>();
    {
        const TStartWatch watch(check.result.Link, check.result.Display, Bound, [&] {
            expiry->Give(std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::steady_clock::now() - armed));
        });
        const std::optional<std::chrono::milliseconds> took = expiry->WaitFor(Bound + 1500ms);
        QVERIFY2(took.has_value(), "the watch never expired");
        QVERIFY2(*took >= Bound, qPrintable(QString::number(took->count())));
    }
    check.result.Link.reset();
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
