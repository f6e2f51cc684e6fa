#pragma once
// The program's modeless dialogs: top-level (not kept above the main window), fixed frame with a
// close box only, centred over the main window at their first showing, back where the user left
// them afterwards; the close box, like Escape, hides.

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QSize>

class QPushButton;

class TDialog : public QDialog {
    Q_OBJECT
public:
    explicit TDialog(const QString& caption, int clientWidth, int clientHeight);

    // Makes the dialog visible. When it is visible already, nothing happens: it is neither
    // raised nor activated. The first time, it is centred over Application->MainForm.
    void Display();

    // True once the dialog has been shown at least once.
    bool ShownBefore() const { return shownBefore_; }

    // Where the dialog's outer frame goes when it is first shown over a window whose outer frame
    // lies at `ownerFrame`: centred, each coordinate at least 0. `frameMargins` is the size that
    // the window manager's frame adds to the client area.
    static QPoint CentredPosition(const QRect& ownerFrame, const QSize& clientSize,
                                  const QSize& frameMargins);

protected:
    // A push button of the dialog, at `geometry` in its client area; the caption is also what
    // assistive technologies call it.
    QPushButton* NewButton(const QString& name, const QString& caption, const QRect& geometry);

    // Enter clicks the default button, or the push button that has the focus; Escape clicks the
    // cancel button. Both only without Shift, Ctrl or Alt.
    void SetButtons(QPushButton* defaultButton, QPushButton* cancelButton);

    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PlaceOverMainForm();

    bool shownBefore_ = false;
    QPushButton* defaultButton_ = nullptr;
    QPushButton* cancelButton_ = nullptr;
};
