/*
 * Lets the user edit the minutes of every preset in one grid. The Cells table drives the
 * construction and fixes the order of the fields, which loading and saving then use as an index
 * into the preset table. FormActivate copies the table into the fields; Button1Click parses all
 * fields before it stores any, then refreshes the main window and writes the settings. An
 * application-wide event filter tracks the active window, so that the fields are reloaded when the
 * user comes back from another window.
 */
#include "forms/Unit3.h"

#include "engine/Numbers.h"
#include "engine/Settings.h"
#include "forms/Globals.h"
#include "forms/Unit1.h"
#include "platform/shell/Application.h"

#include <QApplication>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>

#include <string>

TForm3* Form3 = nullptr;

namespace {

// One grid cell: its preset, the numbers that end the object names, the positions inside the group
// box, and pointers to the TForm3 members that receive the created widgets.
struct TCell {
    TPresetKey Key;
    TImage* TForm3::*Image;
    int ImageNumber, ImageLeft, ImageTop;
    QLineEdit* TForm3::*Edit;
    int EditNumber, EditLeft, EditTop;
    QLabel* TForm3::*Label;
    int LabelNumber, LabelLeft, LabelTop;
};

// The cells in the order of the preset table: four columns, two rows.
constexpr std::array<TCell, PresetCount> Cells{{
    {TPresetKey::HardBoiledEgg, &TForm3::Image9, 9, 18, 20, &TForm3::Edit3, 3, 56, 27,
     &TForm3::Label1, 1, 19, 55},
    {TPresetKey::MediumBoiledEgg, &TForm3::Image10, 10, 18, 76, &TForm3::Edit4, 4, 56, 83,
     &TForm3::Label4, 4, 19, 111},
    {TPresetKey::SoftBoiledEgg, &TForm3::Image11, 11, 97, 20, &TForm3::Edit5, 5, 136, 27,
     &TForm3::Label2, 2, 99, 55},
    {TPresetKey::Rice, &TForm3::Image12, 12, 98, 76, &TForm3::Edit6, 6, 136, 83, &TForm3::Label3, 3,
     99, 111},
    {TPresetKey::Tea, &TForm3::Image13, 13, 178, 20, &TForm3::Edit7, 7, 216, 27, &TForm3::Label5, 5,
     211, 55},
    {TPresetKey::Spaghetti, &TForm3::Image14, 14, 178, 76, &TForm3::Edit8, 8, 216, 83,
     &TForm3::Label6, 6, 179, 111},
    {TPresetKey::Galette, &TForm3::Image15, 15, 257, 20, &TForm3::Edit9, 9, 296, 27,
     &TForm3::Label7, 7, 259, 55},
    {TPresetKey::Custom, &TForm3::Image16, 16, 257, 76, &TForm3::Edit10, 10, 296, 83,
     &TForm3::Label8, 8, 259, 111},
}};

// Fields() and the preset table are matched by position alone, so a cell out of order would show
// and save one preset's minutes under another. Checking at compile time turns such a slip into a
// build error.
constexpr bool InPresetOrder() {
    for (std::size_t i = 0; i < Cells.size(); ++i) {
        if (TPresets::Index(Cells[i].Key) != i) {
            return false;
        }
    }
    return true;
}
static_assert(InPresetOrder(), "the cells follow the preset table");

// Windows that do not count as the user going to another window of the program: the failure
// box and other modal boxes, menus, tooltips.
bool CountsAsProgramWindow(const QWidget* window) {
    if (window == nullptr || !window->isWindow()) {
        return false;
    }
    // A modal box is rejected before it can replace the remembered window, so closing it does not
    // look like an arrival from elsewhere and typed text survives.
    if (qobject_cast<const QMessageBox*>(window) != nullptr || window->isModal()) {
        return false;
    }
    const Qt::WindowType type = window->windowType();
    return type != Qt::Popup && type != Qt::ToolTip && type != Qt::SplashScreen;
}

} // namespace

TForm3::TForm3() : TDialog(QStringLiteral("Options"), 362, 185) {
    setObjectName(QStringLiteral("Form3"));

    GroupBox1 = new QGroupBox(QStringLiteral("Personnaliser les temps"), this);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(8, 8, 345, 137);

    QWidget* previousField = nullptr;
    for (const TCell& cell : Cells) {
        const TPreset& preset = Presets[cell.Key];
        const QString caption = QString::fromStdString(preset.OptionsLabel);

        // The same picture as in the main window's bar; it does not react to the mouse.
        auto* image = new TImage(GroupBox1, QStringLiteral("Image%1").arg(cell.ImageNumber));
        image->setGeometry(cell.ImageLeft, cell.ImageTop, 32, 32);
        image->SetPicture(
            QStringLiteral(":/pictures/%1.svg").arg(QString::fromStdString(preset.Picture)));
        image->setAccessibleName(caption);
        this->*cell.Image = image;

        auto* edit = new QLineEdit(GroupBox1);
        edit->setObjectName(QStringLiteral("Edit%1").arg(cell.EditNumber));
        edit->setGeometry(cell.EditLeft, cell.EditTop, 33, 21);
        edit->setAccessibleName(caption);
        this->*cell.Edit = edit;

        auto* label = new QLabel(caption, GroupBox1);
        label->setObjectName(QStringLiteral("Label%1").arg(cell.LabelNumber));
        label->move(cell.LabelLeft, cell.LabelTop);
        label->adjustSize();
        label->setBuddy(edit);
        this->*cell.Label = label;

        // Tab follows the table, down each column and then to the next: Edit3 at (56, 27), Edit4
        // below it at (56, 83), then Edit5 at (136, 27).
        if (previousField != nullptr) {
            setTabOrder(previousField, edit);
        }
        previousField = edit;
    }

    Button1 = NewButton(QStringLiteral("Button1"), QStringLiteral("Sauvegarder"),
                        QRect(184, 152, 75, 25));

    Button2 =
        NewButton(QStringLiteral("Button2"), QStringLiteral("Annuler"), QRect(272, 152, 75, 25));

    setTabOrder(this->*Cells.back().Edit, Button1);
    setTabOrder(Button1, Button2);
    SetButtons(Button1, Button2);
    (this->*Cells.front().Edit)->setFocus();

    connect(Button1, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { Button1Click(Button1); }); });
    connect(Button2, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { Button2Click(Button2); }); });

    // Every activation in the program passes here, so that the dialog knows where the user came
    // from when it becomes active.
    qApp->installEventFilter(this);
}

TForm3::~TForm3() {
    // qApp is null once the application object is gone, and then there is no filter left to
    // remove.
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

std::array<QLineEdit*, PresetCount> TForm3::Fields() const {
    std::array<QLineEdit*, PresetCount> fields{};
    for (std::size_t i = 0; i < PresetCount; ++i) {
        fields[i] = this->*Cells[i].Edit;
    }
    return fields;
}

void TForm3::FormActivate(QObject*) {
    const auto fields = Fields();
    // The cooking presets hold numbers and come first in the table. The custom time, in the last
    // field, is held as text and is filled separately below.
    for (std::size_t i = 0; i < CookingPresetCount; ++i) {
        const TPreset& preset = Presets.Entries()[i];
        fields[i]->setText(QString::fromStdString(DecimalText(preset.Minutes)));
    }
    fields[PresetCount - 1]->setText(ShownText(Presets.MinutesText()));
}

void TForm3::Button1Click(QObject*) {
    const auto fields = Fields();
    std::array<std::int32_t, PresetCount> values{};
    // A field that fails stops everything here: nothing is stored, nothing written.
    for (std::size_t i = 0; i < PresetCount; ++i) {
        // A parse failure throws out of the loop with the dialog still open. Fields before the
        // failing one may already have been cut to the maximum on screen, but the preset table is
        // untouched.
        values[i] = ParseWholeNumber(fields[i]->text().toStdString());
        if (values[i] > MaxMinutes) {
            fields[i]->setText(QString::fromStdString(DecimalText(MaxMinutes)));
            values[i] = MaxMinutes;
        }
    }
    for (std::size_t i = 0; i < CookingPresetCount; ++i) {
        Presets.SetMinutes(Presets.Entries()[i].Key, values[i]);
    }
    // The custom time is stored as plain decimal digits, so "$3B" typed there becomes "59", unlike
    // the cooking presets, whose typed form is kept for the file.
    Presets.SetMinutesText(DecimalText(values[PresetCount - 1]));
    // Screen readers get the new hover texts at once, without waiting for a pointer move.
    if (Form1 != nullptr) {
        Form1->RefreshAccessibleNames();
    }
    hide();

    // The user's own form of each preset ("007", " 8", "$3B") goes into the file.
    std::array<std::string, CookingPresetCount> texts;
    // The fields are read again after the range check, so a typed "75" is saved as "59", while
    // "007" is within range and stays as typed.
    for (std::size_t i = 0; i < CookingPresetCount; ++i) {
        texts[i] = fields[i]->text().toStdString();
    }
    // Saving comes last: the new times are already in the table and the dialog is hidden, so an
    // exception from here would undo neither.
    SaveSettings(texts, Presets.MinutesText());
}

void TForm3::Button2Click(QObject*) {
    hide();
}

void TForm3::showEvent(QShowEvent* event) {
    TDialog::showEvent(event);
    // A spontaneous show comes from the window system, for instance when a minimised window is
    // restored. Refilling then would discard what the user had typed.
    if (!event->spontaneous()) {
        Guarded(this, [this] { FormActivate(this); });
    }
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    // The filter sits on the application and sees the events of every object, including ones that
    // are not widgets; the isWidgetType test is what makes the cast below valid.
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        // A repeated activation of the same window changes nothing. After a failure box closes,
        // activeWindow_ is still this dialog, so the fields keep the text that needs correcting.
        if (CountsAsProgramWindow(window) && window != activeWindow_) {
            previousActiveWindow_ = activeWindow_;
            activeWindow_ = window;
            // With no earlier window known, either because this is the first activation seen or
            // because the QPointer was cleared when that window was destroyed, the filling is left
            // to showEvent.
            if (window == this && previousActiveWindow_ != nullptr) {
                Guarded(this, [this] { FormActivate(this); });
            }
        }
    }
    // The event is only observed here; the base class decides whether it goes on to its receiver.
    return TDialog::eventFilter(watched, event);
}
