#pragma once
// The Options dialog.

#include "engine/Presets.h"
#include "platform/controls/Controls.h"
#include "platform/controls/Dialog.h"

#include <QPointer>

#include <array>

class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;

class TForm3 : public TDialog {
    Q_OBJECT
public:
    TForm3();
    ~TForm3() override;

    QGroupBox* GroupBox1 = nullptr;
    // The eight cells, in the order of the preset table.
    TImage *Image9 = nullptr, *Image10 = nullptr, *Image11 = nullptr, *Image12 = nullptr,
           *Image13 = nullptr, *Image14 = nullptr, *Image15 = nullptr, *Image16 = nullptr;
    QLineEdit *Edit3 = nullptr, *Edit4 = nullptr, *Edit5 = nullptr, *Edit6 = nullptr,
              *Edit7 = nullptr, *Edit8 = nullptr, *Edit9 = nullptr, *Edit10 = nullptr;
    QLabel *Label1 = nullptr, *Label2 = nullptr, *Label3 = nullptr, *Label4 = nullptr,
           *Label5 = nullptr, *Label6 = nullptr, *Label7 = nullptr, *Label8 = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;

    // Edit3 .. Edit10, in the order of the preset table.
    std::array<QLineEdit*, PresetCount> Fields() const;

    // Fills the fields from the preset table, replacing whatever was typed. Runs when the dialog
    // is shown and when the user comes to it from another window of the program.
    void FormActivate(QObject* Sender);
    // "Sauvegarder": checks every field (above 59 becomes "59"), stores, hides, saves the file.
    void Button1Click(QObject* Sender);
    // "Annuler": hides the dialog; nothing is stored.
    void Button2Click(QObject* Sender);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The program's active window, and the one active before it; message boxes and popups do not
    // count, so closing one returns to the window that was active without a change.
    QPointer<QWidget> activeWindow_;
    QPointer<QWidget> previousActiveWindow_;
};

extern TForm3* Form3;
