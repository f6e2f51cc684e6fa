#include "Dialog.h"

TDialog::TDialog(const QString& caption, int clientWidth, int clientHeight)
    : QDialog(nullptr, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                           Qt::WindowCloseButtonHint) {
    setWindowTitle(caption);
    setFixedSize(clientWidth, clientHeight);
}

void TDialog::Display() {
    if (isVisible())
        return;
    show();
}
