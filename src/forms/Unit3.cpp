#include "forms/Unit3.h"

#include "engine/Numbers.h"
#include "engine/Settings.h"
#include "forms/Unit1.h"
#include "platform/Application.h"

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

struct TCell {
    TPresetKey Key;
    int ImageNumber, ImageLeft, ImageTop;
    int EditNumber, EditLeft, EditTop;
    int LabelNumber, LabelLeft, LabelTop;
};

// The cells in the order of the preset table: four columns, two rows.
constexpr std::array<TCell, PresetCount> Cells{{
    {TPresetKey::HardBoiledEgg, 9, 18, 20, 3, 56, 27, 1, 19, 55},
    {TPresetKey::MediumBoiledEgg, 10, 18, 76, 4, 56, 83, 4, 19, 111},
    {TPresetKey::SoftBoiledEgg, 11, 97, 20, 5, 136, 27, 2, 99, 55},
    {TPresetKey::Rice, 12, 98, 76, 6, 136, 83, 3, 99, 111},
    {TPresetKey::Tea, 13, 178, 20, 7, 216, 27, 5, 211, 55},
    {TPresetKey::Spaghetti, 14, 178, 76, 8, 216, 83, 6, 179, 111},
    {TPresetKey::Galette, 15, 257, 20, 9, 296, 27, 7, 259, 55},
    {TPresetKey::Custom, 16, 257, 76, 10, 296, 83, 8, 259, 111},
}};

// Windows that do not count as the user going to another window of the program: the failure
// box and other modal boxes, menus, tooltips.
bool CountsAsProgramWindow(const QWidget* window) {
    if (window == nullptr || !window->isWindow()) {
        return false;
    }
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

    std::array<TImage**, PresetCount> images{&Image9,  &Image10, &Image11, &Image12,
                                             &Image13, &Image14, &Image15, &Image16};
    std::array<QLineEdit**, PresetCount> edits{&Edit3, &Edit4, &Edit5, &Edit6,
                                               &Edit7, &Edit8, &Edit9, &Edit10};
    std::array<QLabel**, 8> labels{&Label1, &Label2, &Label3, &Label4,
                                   &Label5, &Label6, &Label7, &Label8};

    QWidget* previousField = nullptr;
    for (std::size_t i = 0; i < PresetCount; ++i) {
        const TCell& cell = Cells[i];
        const TPreset& preset = Presets[cell.Key];
        const QString caption = QString::fromStdString(preset.OptionsLabel);

        // The same picture as in the main window's bar; it does not react to the mouse.
        auto* image = new TImage(GroupBox1, QStringLiteral("Image%1").arg(cell.ImageNumber));
        image->setGeometry(cell.ImageLeft, cell.ImageTop, 32, 32);
        image->SetPicture(
            QStringLiteral(":/pictures/%1.svg").arg(QString::fromStdString(preset.Picture)));
        image->setAccessibleName(caption);
        *images[i] = image;

        auto* edit = new QLineEdit(GroupBox1);
        edit->setObjectName(QStringLiteral("Edit%1").arg(cell.EditNumber));
        edit->setGeometry(cell.EditLeft, cell.EditTop, 33, 21);
        edit->setAccessibleName(caption);
        *edits[i] = edit;

        auto* label = new QLabel(caption, GroupBox1);
        label->setObjectName(QStringLiteral("Label%1").arg(cell.LabelNumber));
        label->move(cell.LabelLeft, cell.LabelTop);
        label->adjustSize();
        label->setBuddy(edit);
        *labels[cell.LabelNumber - 1] = label;

        if (previousField != nullptr) {
            setTabOrder(previousField, edit);
        }
        previousField = edit;
    }

    Button1 = NewButton(QStringLiteral("Button1"), QStringLiteral("Sauvegarder"),
                        QRect(184, 152, 75, 25));

    Button2 =
        NewButton(QStringLiteral("Button2"), QStringLiteral("Annuler"), QRect(272, 152, 75, 25));

    setTabOrder(Edit10, Button1);
    setTabOrder(Button1, Button2);
    SetButtons(Button1, Button2);
    Edit3->setFocus();

    connect(Button1, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { Button1Click(Button1); }); });
    connect(Button2, &QPushButton::clicked, this,
            [this] { Guarded(this, [this] { Button2Click(Button2); }); });

    // Every activation in the program passes here, so that the dialog knows where the user came
    // from when it becomes active.
    qApp->installEventFilter(this);
}

TForm3::~TForm3() {
    if (qApp != nullptr) {
        qApp->removeEventFilter(this);
    }
}

std::array<QLineEdit*, PresetCount> TForm3::Fields() const {
    return {Edit3, Edit4, Edit5, Edit6, Edit7, Edit8, Edit9, Edit10};
}

void TForm3::FormActivate(QObject*) {
    const auto fields = Fields();
    for (std::size_t i = 0; i < CookingPresetCount; ++i) {
        const TPreset& preset = Presets.Entries()[i];
        fields[i]->setText(QString::fromStdString(DecimalText(preset.Minutes)));
    }
    Edit10->setText(ShownText(Presets.MinutesText()));
}

void TForm3::Button1Click(QObject*) {
    const auto fields = Fields();
    std::array<std::int32_t, PresetCount> values{};
    // A field that fails stops everything here: nothing is stored, nothing written.
    for (std::size_t i = 0; i < PresetCount; ++i) {
        values[i] = ParseWholeNumber(fields[i]->text().toStdString());
        if (values[i] > MaxMinutes) {
            fields[i]->setText(QString::fromStdString(DecimalText(MaxMinutes)));
            values[i] = MaxMinutes;
        }
    }
    for (std::size_t i = 0; i < CookingPresetCount; ++i) {
        Presets.SetMinutes(Presets.Entries()[i].Key, values[i]);
    }
    Presets.SetMinutesText(DecimalText(values[PresetCount - 1]));
    // Screen readers get the new hover texts at once, without waiting for a pointer move.
    if (Form1 != nullptr) {
        Form1->RefreshAccessibleNames();
    }
    hide();

    // The user's own form of each preset ("007", " 8", "$3B") goes into the file.
    std::array<std::string, CookingPresetCount> texts;
    for (std::size_t i = 0; i < CookingPresetCount; ++i) {
        texts[i] = fields[i]->text().toStdString();
    }
    SaveSettings(texts, Presets.MinutesText());
}

void TForm3::Button2Click(QObject*) {
    hide();
}

void TForm3::showEvent(QShowEvent* event) {
    TDialog::showEvent(event);
    if (!event->spontaneous()) {
        Guarded(this, [this] { FormActivate(this); });
    }
}

bool TForm3::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::WindowActivate && watched->isWidgetType()) {
        auto* window = static_cast<QWidget*>(watched);
        if (CountsAsProgramWindow(window) && window != activeWindow_) {
            previousActiveWindow_ = activeWindow_;
            activeWindow_ = window;
            if (window == this && previousActiveWindow_ != nullptr) {
                Guarded(this, [this] { FormActivate(this); });
            }
        }
    }
    return TDialog::eventFilter(watched, event);
}
