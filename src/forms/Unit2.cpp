/*
 * Edits the custom time and starts a countdown with it. The field and the preset table mirror each
 * other: typing stores the text in the table, and the table's change callback writes text back
 * into the field, with showingMinutesText_ breaking the loop. Ok parses the field, checks the
 * range and hands the minutes to the main window, so Form1 must exist by then.
 */
#include "forms/Unit2.h"

#include "engine/Numbers.h"
#include "forms/Globals.h"
#include "forms/Unit1.h"
#include "platform/shell/Application.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

TForm2* Form2 = nullptr;

TForm2::TForm2() : TDialog(QStringLiteral("Temps Maxi"), 181, 90) {
    setObjectName(QStringLiteral("Form2"));

    Label1 = new QLabel(QStringLiteral("Temps en minutes"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->move(16, 24);
    Label1->adjustSize();

    Edit1 = new QLineEdit(this);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    Edit1->setGeometry(120, 18, 33, 21);
    Edit1->setAccessibleName(QStringLiteral("Temps en minutes"));
    Label1->setBuddy(Edit1);

    Button1 = NewButton(QStringLiteral("Button1"), QStringLiteral("Ok"), QRect(10, 55, 75, 25));

    Button2 =
        NewButton(QStringLiteral("Button2"), QStringLiteral("Annuler"), QRect(93, 55, 75, 25));

    setTabOrder(Edit1, Button1);
    setTabOrder(Button1, Button2);
    SetButtons(Button1, Button2);
    Edit1->setFocus();

    ShowMinutesText(Presets.MinutesText());
    // Typing changes the custom time at once; a store into it shows here at once.
    connect(Edit1, &QLineEdit::textChanged, this, [this](const QString& text) {
        // setText emits textChanged too, so text that came from the table must not be stored a
        // second time.
        if (showingMinutesText_) {
            return;
        }
        Guarded(this, [&] { Presets.SetMinutesText(text.toStdString()); });
    });
    Presets.OnMinutesTextChanged([this](const std::string& text) { ShowMinutesText(text); });

    connect(Button1, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { Button1Click(Button1); }); });
    connect(Button2, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { Button2Click(Button2); }); });
}

TForm2::~TForm2() {
    // The callback captures this, so it has to go before the dialog does.
    Presets.OnMinutesTextChanged({});
}

void TForm2::ShowMinutesText(const std::string& text) {
    const QString shown = ShownText(text);
    // Skipping an equal text keeps the cursor in place while the user types; setText would move it
    // to the end.
    if (Edit1->text() == shown) {
        return;
    }
    showingMinutesText_ = true;
    Edit1->setText(shown);
    showingMinutesText_ = false;
}

void TForm2::Button1Click(QObject*) {
    // Text that fails to parse throws here, before hide(), so the dialog stays open.
    const std::int32_t minutes = ParseWholeNumber(Edit1->text().toStdString());
    if (minutes <= 0 || minutes >= 60) {
        return;
    }
    hide();
    Form1->StartCountdown(minutes, Presets[TPresetKey::Custom].SummaryLabel);
}

void TForm2::Button2Click(QObject*) {
    hide();
}
