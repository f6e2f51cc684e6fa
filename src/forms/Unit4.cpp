#include "forms/Unit4.h"

#include "Version.h"
#include "platform/look/Theme.h"
#include "platform/shell/Application.h"

#include <QDesktopServices>
#include <QEvent>
#include <QMouseEvent>
#include <QUrl>

TForm4* Form4 = nullptr;

namespace {

// A label of the dialog. Its text keeps the centre of the box it was designed in, so the column
// of texts stays centred whatever the substitute font's widths.
template <class TLabelClass>
TLabelClass* NewLabel(QWidget* parent, const QString& name, const QString& caption,
                      const QFont& font, int designedLeft, int top, int designedWidth) {
    auto* label = new TLabelClass(parent, name);
    label->setFont(font);
    label->SetCaption(caption);
    label->move(designedLeft + (designedWidth - label->width()) / 2, top);
    label->setAccessibleName(caption);
    return label;
}

} // namespace

TForm4::TForm4() : TDialog(QStringLiteral("A Propos"), 183, 118) {
    setObjectName(QStringLiteral("Form4"));
    setMouseTracking(true);

    Image1 = new TImage(this, QStringLiteral("Image1"));
    Image1->setGeometry(16, 6, 32, 32);
    Image1->SetPicture(QStringLiteral(":/pictures/tea-cup.svg"));
    Image1->setAccessibleName(QStringLiteral("Tasse de thé"));

    const QFont verdana = PixelFont(QStringLiteral("Verdana"), 11);
    Label1 = new TLabel(this, QStringLiteral("Label1"));
    Label1->setFont(PixelFont(QStringLiteral("Verdana"), 13, true));
    Label1->SetCaption(QStringLiteral("Zovudaz " ZOVUDAZ_VERSION));
    Label1->move(53, 22);
    Label1->setAccessibleName(Label1->Caption());
    Label2 = NewLabel<TLabel>(this, QStringLiteral("Label2"), QStringLiteral("Freeware"), verdana,
                              62, 46, 58);
    Label3 = NewLabel<TLabel>(this, QStringLiteral("Label3"),
                              QStringLiteral("Copie et distribution"), verdana, 17, 62, 149);
    Label4 = NewLabel<TLabel>(this, QStringLiteral("Label4"), QStringLiteral("libres et gratuites"),
                              verdana, 17, 78, 149);

    Label5 = NewLabel<TLinkLabel>(this, QStringLiteral("Label5"), QStringLiteral("Ravi"), verdana,
                                  80, 94, 23);
    // The theme's link colour (blue on the classic face), made lighter where a dark face would
    // leave it unreadable.
    Label5->SetFontColor(ReadableLinkColour(palette()));
    Label5->setCursor(Qt::PointingHandCursor);
    Label5->Hint = QString::fromLatin1(MakerWebAddress);
    Label5->setAccessibleDescription(QStringLiteral("Lien vers la page web de l'auteur"));
    Label5->setMouseTracking(true);
    // Tab reaches the link, and Return or Space opens it. The dialog itself holds the focus when
    // it opens, so that no key opens the page by chance.
    Label5->setFocusPolicy(Qt::TabFocus);
    setFocusPolicy(Qt::ClickFocus);
    setFocus();
    Label5->OnClick = [this](QObject* sender) { Label5Click(sender); };
    Label5->OnMouseMove = [this](QObject* sender, TShiftState shift, int x, int y) {
        Label5MouseMove(sender, shift, x, y);
    };

    // The picture and the texts pass their clicks on to the dialog; a move over them goes to
    // them, and nothing happens, so the underline stays as it is.
    Image1->OnClick = [this](QObject* sender) { FormClick(sender); };
    for (TLabel* label : {Label1, Label2, Label3, Label4}) {
        label->setMouseTracking(true);
        label->OnClick = [this](QObject* sender) { FormClick(sender); };
        label->OnMouseMove = [](QObject*, TShiftState, int, int) {};
    }
}

void TForm4::changeEvent(QEvent* event) {
    TDialog::changeEvent(event);
    // The desktop's theme changed.
    if (event->type() == QEvent::PaletteChange && Label5 != nullptr) {
        Label5->SetFontColor(ReadableLinkColour(palette()));
    }
}

void TForm4::FormClick(QObject*) {
    hide();
}

void TForm4::Label5Click(QObject*) {
    const QString address = Label5->Hint;
    QDesktopServices::openUrl(QUrl(address));
}

void TForm4::Label5MouseMove(QObject*, TShiftState, int, int) {
    QFont font = Label5->font();
    font.setUnderline(true);
    Label5->setFont(font);
}

void TForm4::FormMouseMove(QObject*, TShiftState, int, int) {
    QFont font = Label5->font();
    font.setUnderline(false);
    Label5->setFont(font);
}

void TForm4::mouseMoveEvent(QMouseEvent* event) {
    event->accept();
    const QPoint at = event->position().toPoint();
    Guarded(this, [&] { FormMouseMove(this, event->modifiers(), at.x(), at.y()); });
}

void TForm4::mousePressEvent(QMouseEvent* event) {
    event->accept();
    clicks_.Press(event);
}

void TForm4::mouseReleaseEvent(QMouseEvent* event) {
    event->accept();
    if (clicks_.Release(event, rect())) {
        Guarded(this, [this] { FormClick(this); });
    }
}
