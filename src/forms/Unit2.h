#pragma once
// The custom-time dialog "Temps Maxi".

#include "platform/controls/Dialog.h"

class QLabel;
class QLineEdit;
class QPushButton;

class TForm2 : public TDialog {
    Q_OBJECT
public:
    TForm2();
    ~TForm2() override;

    QLabel* Label1 = nullptr;
    // The custom time itself: the field and the preset table's MinutesText are one value.
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

    // "Ok": a whole number of 1 to 59 minutes hides the dialog and starts a countdown; any
    // other number is refused without a word; a text that is not a number fails.
    void Button1Click(QObject* Sender);
    // "Annuler": hides the dialog, keeping whatever was typed.
    void Button2Click(QObject* Sender);

private:
    void ShowMinutesText(const std::string& text);
    bool showingMinutesText_ = false;
};

extern TForm2* Form2;
