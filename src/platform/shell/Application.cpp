#include "platform/shell/Application.h"

#include "platform/desktop/TitleBar.h"
#include "platform/look/PictureIcon.h"
#include "platform/look/Theme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPen>
#include <QProxyStyle>
#include <QStyleOption>
#include <QTimer>
#include <QWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

TApplication* Application = nullptr;

namespace {

// Where Guarded reports a failure while an application object lives.
void ReportToApplication(QObject* sender, const Exception& failure) {
    Application->HandleException(sender, failure);
}

} // namespace

QString ShownText(const std::string& text) {
    return QString::fromStdString(text).replace(QChar(0), QChar::ReplacementCharacter);
}

QString FailureBoxText(const std::string& message) {
    std::string text = message;
    if (!text.empty() && static_cast<unsigned char>(text.back()) > 46) {
        text += '.';
    }
    return ShownText(text);
}

bool ShowFailureBoxOnly(int argc, char* argv[]) {
    if (argc != 3 || std::strcmp(argv[1], "--failure-box") != 0) {
        return false;
    }
    // At most a few lines: the launcher's messages are one sentence.
    constexpr std::size_t LongestText = 2000;
    const std::string text(argv[2], strnlen(argv[2], LongestText));
    int qtArgc = 1; // the program's name only: the text is no option of Qt's
    char* qtArgv[] = {argv[0], nullptr};
    QApplication qtApplication(qtArgc, qtArgv);
    QGuiApplication::setDesktopFileName(QStringLiteral("io.github.ravi.Zovudaz"));
    TApplication application;
    application.Title = QStringLiteral("Zovudaz");
    application.ShowException(Exception(text));
    return true;
}

namespace {

// The failure box itself: the stop icon, the application's title, one OK, and every window of
// the program unusable until it is confirmed. Its exec() runs a nested event loop, so the
// one-second timer keeps ticking underneath. The text is shown as the characters it is: it often
// holds a line of the settings file or a typed entry, which must never become a link or a picture.
void ShowFailureBox(const QString& title, const QString& text) {
    QPointer<QWidget> previouslyActive = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, title, QString(), QMessageBox::Ok);
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    PutOwnTitleBarWhereWanted(&box);
    box.exec();
    if (previouslyActive && previouslyActive->isVisible()) {
        previouslyActive->activateWindow();
    }
}

// When the menus' mnemonics are underlined: while Alt is held, and while the menu bar or a menu
// that the keyboard opened (Alt, F10) has the keys; a click puts them away again. The rest of the
// time the menus show their texts as they always were, whatever the style would do.
class TKeyboardCues : public QObject {
public:
    TKeyboardCues() { QCoreApplication::instance()->installEventFilter(this); }

    bool Shown() const {
        if (altHeld_) {
            return true;
        }
        return byKeyboard_ && (qobject_cast<QMenu*>(QApplication::activePopupWidget()) != nullptr ||
                               qobject_cast<QMenuBar*>(QApplication::focusWidget()) != nullptr);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            const auto* key = static_cast<const QKeyEvent*>(event);
            const bool press = event->type() == QEvent::KeyPress;
            if (key->key() == Qt::Key_Alt && !key->isAutoRepeat() && altHeld_ != press) {
                altHeld_ = press;
                byKeyboard_ = true;
                Repaint();
            } else if (press && key->key() == Qt::Key_F10) {
                byKeyboard_ = true;
            }
            break;
        }
        case QEvent::MouseButtonPress:
        case QEvent::ApplicationDeactivate:
            if (altHeld_ || byKeyboard_) {
                altHeld_ = false;
                byKeyboard_ = false;
                Repaint();
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    static void Repaint() {
        for (QWidget* widget : QApplication::allWidgets()) {
            if (qobject_cast<QMenuBar*>(widget) != nullptr ||
                qobject_cast<QMenu*>(widget) != nullptr) {
                widget->update();
            }
        }
    }

    bool altHeld_ = false;
    bool byKeyboard_ = false;
};

// The program's style: the desktop's own, except for the picture of the menu bar's overflow
// button, which is drawn from the program's pictures, and for the menus' underlined mnemonics,
// shown only when the keyboard asks for them (TKeyboardCues). Every menu bar asks for that picture
// as it is made; the standard one is a PNG, and the first image a Qt program reads makes Qt load
// and query each of its image-format plugins, some 2 ms of the start-up for a button that never
// shows in a window of this width.
class TProgramStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

    // Under a high-contrast setting an entry field is framed in its text colour, the focused one
    // two pixels thick: some styles (Fusion) draw the frame a shade darker than the face, which on
    // black is black.
    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget) const override {
        if (element == PE_FrameLineEdit && ProgramContrast() != TContrast::Normal) {
            painter->save();
            painter->setPen(QPen(option->palette.color(QPalette::Text), 1));
            painter->setBrush(Qt::NoBrush);
            painter->drawRect(option->rect.adjusted(0, 0, -1, -1));
            // The field that has the focus, twice as thick.
            if ((option->state & State_HasFocus) != 0) {
                painter->drawRect(option->rect.adjusted(1, 1, -2, -2));
            }
            painter->restore();
            return;
        }
        QProxyStyle::drawPrimitive(element, option, painter, widget);
    }

    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returned) const override {
        if (hint == SH_UnderlineShortcut) {
            return cues_.Shown() ? 1 : 0;
        }
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }

    QIcon standardIcon(StandardPixmap icon, const QStyleOption* option,
                       const QWidget* widget) const override {
        if (icon == SP_ToolBarHorizontalExtensionButton) {
            const bool rightToLeft =
                widget != nullptr ? widget->isRightToLeft() : QGuiApplication::isRightToLeft();
            if (!rightToLeft) {
                return PictureIcon(QStringLiteral(":/pictures/menu-more.svg"));
            }
        }
        return QProxyStyle::standardIcon(icon, option, widget);
    }

private:
    TKeyboardCues cues_;
};

} // namespace

struct TApplication::TImpl {
    struct TCreated {
        QPointer<QWidget> form;
        std::function<void()> clearReference;
    };
    std::vector<TCreated> forms; // in creation order
    struct TDeferred {
        std::function<QWidget*()> make;
        std::function<void()> clearReference;
    };
    std::vector<TDeferred> deferred; // held back by ShowMainFormFirst, in the order asked
    bool running = false;
    bool terminateAsked = false;
    TPresenter presenter = ShowFailureBox;
    bool initialized = false;
};

TApplication::TApplication() : impl_(new TImpl) {
    if (Application == nullptr) {
        Application = this;
        SetFailureHandler(ReportToApplication);
    }
}

TApplication::~TApplication() {
    DestroyForms();
    if (Application == this) {
        SetFailureHandler(nullptr);
        Application = nullptr;
    }
    delete impl_;
}

void TApplication::Initialize() {
    // Nothing registers start-up procedures with this program; what remains is the application
    // object's own setting: the loop ends only when asked, never because a window was hidden.
    impl_->initialized = true;
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setQuitOnLastWindowClosed(false);
        if (dynamic_cast<TProgramStyle*>(QApplication::style()) == nullptr) {
            // The style chosen for the program (the desktop's, or -style), wrapped.
            QApplication::setStyle(new TProgramStyle(QApplication::style()->name()));
        }
        // A high-contrast desktop gets the high-contrast palette, the display area included,
        // before any window is made.
        if (const TContrast contrast = DesktopContrast(); contrast != TContrast::Normal) {
            UseContrast(contrast);
            QApplication::setPalette(HighContrastPalette(contrast));
        }
    }
}

void TApplication::Adopt(QWidget* form) {
    Adopt(form, {});
}

void TApplication::Adopt(QWidget* form, std::function<void()> clearReference) {
    impl_->forms.push_back({form, std::move(clearReference)});
    if (!MainForm) {
        MainForm = form;
    }
}

void TApplication::Defer(std::function<QWidget*()> make, std::function<void()> clearReference) {
    impl_->deferred.push_back({std::move(make), std::move(clearReference)});
}

bool TApplication::Running() const {
    return impl_->running;
}

namespace {

// Notes the first paint of a window.
class TPaintWatch : public QObject {
public:
    explicit TPaintWatch(QEventLoop& loop) : loop_(loop) {}
    bool painted = false;

    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint && !painted) {
            painted = true;
            // The loop ends once this paint has been put on the screen.
            loop_.quit();
        }
        return false;
    }

private:
    QEventLoop& loop_;
};

// How long the held-back windows wait for the main window's first paint at most (a window
// manager may keep it unmapped, or minimised).
constexpr int LongestWaitForPaint = 500;

} // namespace

void TApplication::WhileRunning(const std::function<void()>& work) {
    impl_->running = true;
    impl_->terminateAsked = false;
    struct TStopped {
        TImpl* impl;
        ~TStopped() { impl->running = false; }
    } stopped{impl_};
    work();
}

void TApplication::Run() {
    WhileRunning([this] {
        const bool heldBack = !impl_->deferred.empty();
        ShowForms();
        if (heldBack && impl_->terminateAsked) {
            return;
        }
        QApplication::exec();
    });
}

void TApplication::Start() {
    WhileRunning([this] { ShowForms(); });
}

void TApplication::ShowForms() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setQuitOnLastWindowClosed(false);
    }
    if (impl_->deferred.empty()) {
        if (MainForm) {
            MainForm->show();
        }
    } else {
        WaitForFirstPaint();
        MakeDeferredForms();
    }
}

void TApplication::WaitForFirstPaint() {
    QEventLoop loop;
    TPaintWatch watch(loop);
    QPointer<QWidget> main = MainForm;
    if (main) {
        main->installEventFilter(&watch);
        main->show();
    }
    if (main && main->isVisible() && !watch.painted && !impl_->terminateAsked) {
        QTimer::singleShot(LongestWaitForPaint, &loop, &QEventLoop::quit);
        // Clicks and keys wait in the queue: nothing is handled before every window exists.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    if (main) {
        main->removeEventFilter(&watch);
    }
}

void TApplication::MakeDeferredForms() {
    std::vector<TImpl::TDeferred> deferred = std::move(impl_->deferred);
    impl_->deferred.clear();
    for (TImpl::TDeferred& form : deferred) {
        QWidget* made = nullptr;
        try {
            made = form.make();
        } catch (...) {
            // As CreateForm: the reference is cleared and the failure passed on; the windows
            // after it are not made.
            form.clearReference();
            throw;
        }
        Adopt(made, std::move(form.clearReference));
    }
}

void TApplication::Terminate() {
    // The loop that runs ends once the event being handled returns; a failure box open at that
    // moment closes with it.
    impl_->terminateAsked = true;
    QCoreApplication::exit(0);
}

void TApplication::DestroyForms() {
    for (TImpl::TDeferred& form : impl_->deferred) {
        form.clearReference();
    }
    impl_->deferred.clear();
    while (!impl_->forms.empty()) {
        TImpl::TCreated created = std::move(impl_->forms.back());
        impl_->forms.pop_back();
        if (created.clearReference) {
            created.clearReference();
        }
        if (created.form == MainForm) {
            MainForm = nullptr;
        }
        delete created.form.data();
    }
    MainForm = nullptr;
}

void TApplication::HandleException(QObject* sender, const Exception& failure) {
    (void)sender;
    // A button held down over a control lets go first, so the box can be used.
    if (QWidget* grabber = QWidget::mouseGrabber()) {
        grabber->releaseMouse();
    }
    if (dynamic_cast<const EAbort*>(&failure) != nullptr) {
        return;
    }
    ShowException(failure);
}

void TApplication::ShowException(const Exception& failure) {
    const QString text = FailureBoxText(failure.Message());
    if (impl_->presenter) {
        impl_->presenter(Title, text);
    }
}

void TApplication::SetPresenter(TPresenter presenter) {
    impl_->presenter = presenter ? std::move(presenter) : TPresenter(ShowFailureBox);
}

QList<QWidget*> TApplication::Forms() const {
    QList<QWidget*> result;
    for (const auto& created : impl_->forms) {
        if (created.form) {
            result.push_back(created.form.data());
        }
    }
    return result;
}
