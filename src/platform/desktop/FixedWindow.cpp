/*
 * Takes the maximised state off a window again: an event filter notices the change, and a zero
 * timer clears that one flag from the event loop, leaving the others as they are.
 */
#include "platform/desktop/FixedWindow.h"

#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace {

class TMaximisedRefuser : public QObject {
public:
    explicit TMaximisedRefuser(QWidget* window) : QObject(window), window_(window) {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_ && event->type() == QEvent::WindowStateChange &&
            (window_->windowState() & Qt::WindowMaximized) != 0) {
            // Undone from the loop, once Qt has finished applying the state.
            QTimer::singleShot(0, this, [window = QPointer<QWidget>(window_)] {
                // Checked anew, since the window may be gone or restored by now.
                if (window != nullptr && (window->windowState() & Qt::WindowMaximized) != 0) {
                    window->setWindowState(window->windowState() & ~Qt::WindowMaximized);
                }
            });
        }
        return false;
    }

private:
    QWidget* window_;
};

} // namespace

void RefuseMaximised(QWidget* window) {
    // Owned by the window, its parent, and deleted with it.
    new TMaximisedRefuser(window);
}
