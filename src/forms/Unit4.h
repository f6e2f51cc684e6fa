#pragma once
// The About dialog "A Propos".

#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"

// A label that carries a hint text, never shown as a tooltip.
class TLinkLabel : public TLabel {
    Q_OBJECT
public:
    using TLabel::TLabel;
    QString Hint;
};

class TForm4 : public TDialog {
    Q_OBJECT
public:
    TForm4();

    // The maker's web page, opened by a click on the link.
    static constexpr const char* MakerWebAddress = "https://ravi-logiciels.fr/zovudaz/";

    TImage* Image1 = nullptr;
    TLabel* Label1 = nullptr;
    TLabel* Label2 = nullptr;
    TLabel* Label3 = nullptr;
    TLabel* Label4 = nullptr;
    TLinkLabel* Label5 = nullptr;

    // A click on the bare surface, the picture or Label1 .. Label4: hides the dialog.
    void FormClick(QObject* Sender);
    // A click on the link: opens Label5's hint with the desktop's "open" action; the outcome
    // is not looked at and the dialog stays.
    void Label5Click(QObject* Sender);
    // The pointer over the link: underlined.
    void Label5MouseMove(QObject* Sender, TShiftState Shift, int X, int Y);
    // The pointer over the bare surface: plain again.
    void FormMouseMove(QObject* Sender, TShiftState Shift, int X, int Y);

protected:
    void changeEvent(QEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    TClickTracker clicks_;
};

extern TForm4* Form4;
