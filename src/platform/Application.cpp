#include "Application.h"

#include "Controls.h"

#include <QApplication>
#include <QCoreApplication>
#include <QMessageBox>
#include <QProxyStyle>
#include <QWidget>

#include <cstdio>
#include <new>
#include <vector>

TApplication* Application = nullptr;

QString FailureBoxText(const std::string& message) {
    std::string text = message;
    if (!text.empty() && static_cast<unsigned char>(text.back()) > 46) {
        text += '.';
    }
    return QString::fromStdString(text);
}

namespace {

// The failure box itself: the stop icon, the application's title, one OK, and every window of
// the program unusable until it is confirmed. Its exec() runs a nested event loop, so the
// one-second timer keeps ticking underneath.
void ShowFailureBox(const QString& title, const QString& text) {
    QPointer<QWidget> previouslyActive = QApplication::activeWindow();
    QMessageBox box(QMessageBox::Critical, title, text, QMessageBox::Ok);
    box.setWindowModality(Qt::ApplicationModal);
    box.setDefaultButton(QMessageBox::Ok);
    box.setEscapeButton(QMessageBox::Ok);
    box.exec();
    if (previouslyActive && previouslyActive->isVisible()) {
        previouslyActive->activateWindow();
    }
}

// The program's style: the desktop's own, except for the picture of the menu bar's overflow
// button, which is drawn from the program's pictures. Every menu bar asks for that picture as it
// is made; the standard one is a PNG, and the first image a Qt program reads makes Qt load and
// query each of its image-format plugins, some 2 ms of the start-up for a button that never shows
// in a window of this width.
class TProgramStyle : public QProxyStyle {
public:
    using QProxyStyle::QProxyStyle;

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
};

} // namespace

struct TApplication::TImpl {
    struct TCreated {
        QPointer<QWidget> form;
        std::function<void()> clearReference;
    };
    std::vector<TCreated> forms; // in creation order
    TPresenter presenter = ShowFailureBox;
    bool initialized = false;
};

TApplication::TApplication() : impl_(new TImpl) {
    if (Application == nullptr) {
        Application = this;
    }
}

TApplication::~TApplication() {
    DestroyForms();
    if (Application == this) {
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

void TApplication::Run() {
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        app->setQuitOnLastWindowClosed(false);
    }
    if (MainForm) {
        MainForm->show();
    }
    QApplication::exec();
}

void TApplication::Terminate() {
    // The loop that runs ends once the event being handled returns; a failure box open at that
    // moment closes with it.
    QCoreApplication::exit(0);
}

void TApplication::DestroyForms() {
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

namespace {

void Report(QObject* sender, const Exception& failure) {
    if (Application != nullptr) {
        try {
            Application->HandleException(sender, failure);
        } catch (...) {
            std::fprintf(stderr, "zovudaz: %s\n", failure.Message().c_str());
        }
    } else {
        std::fprintf(stderr, "zovudaz: %s\n", failure.Message().c_str());
    }
}

} // namespace

void Guarded(QObject* sender, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Exception& failure) {
        Report(sender, failure);
    } catch (const std::bad_alloc&) {
        Report(sender, Exception("Mémoire insuffisante"));
    } catch (const std::exception& failure) {
        Report(sender, Exception(failure.what()));
    } catch (...) {
        Report(sender, Exception("Erreur inattendue"));
    }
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
