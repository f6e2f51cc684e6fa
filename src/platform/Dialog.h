#pragma once
// The program's modeless dialogs: top-level (not kept above the main window), fixed frame with a
// close box only, centred over the main window at their first showing, back where the user left
// them afterwards; the close box, like Escape, hides.

#include <QDialog>

class TDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDialog(const QString& caption, int clientWidth, int clientHeight);

    // Makes the dialog visible. When it is visible already, nothing happens: it is neither
    // raised nor activated. The first time, it is centred over Application->MainForm.
    void Display();
};
