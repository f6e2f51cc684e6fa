/*
 * Supplies colours and palettes for the contrast setting in use, and measures whether text can be
 * read on its ground. DesktopContrast finds out what the desktop wants but stores nothing;
 * UseContrast stores a choice in programContrast, which ProgramContrast and DisplayPalette read.
 * The choice therefore has to be stored before DisplayPalette is called, as a palette already
 * handed out does not change with it. The luminance and ratio functions depend on their arguments
 * alone, and ReadableLinkColour builds on them.
 */
#include "platform/look/Theme.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QStyleHints>
#include <QtGlobal>
#if QT_VERSION >= QT_VERSION_CHECK(6, 10, 0)
#include <QAccessibilityHints>
#endif

#include <algorithm>
#include <cmath>

namespace {

TContrast programContrast = TContrast::Normal;

} // namespace

// Read from the application's palette at each call, so a palette set later is followed. The active
// group keeps the colour the same when a window loses the focus.
QColor clBtnFace() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Window);
}
QColor clBtnHighlight() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Light);
}
QColor clBtnShadow() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::Dark);
}
QColor clWindowText() {
    return QGuiApplication::palette().color(QPalette::Active, QPalette::WindowText);
}

QPalette ClassicPalette() {
    const QColor face(240, 240, 240);
    const QColor shadow(160, 160, 160);
    // Text, face, highlight, shadow, mid, text of entries, bright text, entries, window.
    QPalette colours(clBlack, face, clWhite, shadow, QColor(200, 200, 200), clBlack, clWhite,
                     clWhite, face);
    colours.setColor(QPalette::Midlight, QColor(227, 227, 227));
    colours.setColor(QPalette::Shadow, QColor(105, 105, 105));
    colours.setColor(QPalette::Highlight, QColor(0, 120, 215));
    colours.setColor(QPalette::HighlightedText, clWhite);
    colours.setColor(QPalette::ToolTipBase, QColor(255, 255, 225));
    colours.setColor(QPalette::ToolTipText, clBlack);
    colours.setColor(QPalette::PlaceholderText, QColor(109, 109, 109));
    colours.setColor(QPalette::Link, clBlue);
    // The constructor gave the disabled group the normal text colours; this replaces them there
    // alone. On the face, (109, 109, 109) has a contrast of about 4.5:1.
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        colours.setColor(QPalette::Disabled, role, QColor(109, 109, 109));
    }
    return colours;
}

// GTK_THEME is looked at first, so a high-contrast name there decides before Qt's hints are asked.
// An unset variable gives an empty name, which matches neither theme.
TContrast DesktopContrast() {
    // "HighContrast", "HighContrastInverse", "HighContrast:dark"; any other theme is not one.
    const QByteArray theme = qgetenv("GTK_THEME");
    // "HighContrast:dark" splits into the name "HighContrast" and a dark variant; without a colon
    // the whole text is the name.
    const qsizetype colon = theme.indexOf(':');
    const QByteArray name = colon < 0 ? theme : theme.left(colon);
    const bool dark = theme.endsWith(":dark");
    if (name == "HighContrastInverse") {
        return TContrast::HighInverse;
    }
    if (name == "HighContrast") {
        return dark ? TContrast::HighInverse : TContrast::High;
    }
#if QT_VERSION >= QT_VERSION_CHECK(6, 10, 0)
    if (const QStyleHints* hints = QGuiApplication::styleHints();
        hints != nullptr &&
        hints->accessibility()->contrastPreference() == Qt::ContrastPreference::HighContrast) {
        return hints->colorScheme() == Qt::ColorScheme::Dark ? TContrast::HighInverse
                                                             : TContrast::High;
    }
#endif
    return TContrast::Normal;
}

TContrast ProgramContrast() {
    return programContrast;
}

// Changes the stored value and nothing else: the application's palette has to be set separately.
void UseContrast(TContrast contrast) {
    programContrast = contrast;
}

QPalette HighContrastPalette(TContrast contrast) {
    // Any value but HighInverse gives black on white, Normal included; DisplayPalette sorts out
    // Normal before it calls this.
    const bool inverse = contrast == TContrast::HighInverse;
    const QColor ground = inverse ? clBlack : clWhite;
    const QColor ink = inverse ? clWhite : clBlack;
    // Text, face, highlight, shadow, mid, text of entries, bright text, entries, window: the
    // edges of panels and frames in the text colour, so that they show.
    QPalette colours(ink, ground, ink, ink, ink, ink, ground, ground, ground);
    colours.setColor(QPalette::Midlight, ink);
    colours.setColor(QPalette::Shadow, ink);
    colours.setColor(QPalette::Highlight, ink);
    colours.setColor(QPalette::HighlightedText, ground);
    colours.setColor(QPalette::ToolTipBase, ground);
    colours.setColor(QPalette::ToolTipText, ink);
    // Fainter than the text but still above 7:1: about 9.7:1 on black and 8.1:1 on white.
    colours.setColor(QPalette::PlaceholderText,
                     inverse ? QColor(176, 176, 176) : QColor(80, 80, 80));
    // Yellow on black, as the inverse GTK theme has it; blue on white.
    colours.setColor(QPalette::Link, inverse ? QColor(255, 255, 0) : clBlue);
    colours.setColor(QPalette::LinkVisited, inverse ? QColor(255, 200, 255) : QColor(96, 0, 128));
    // About 8.0:1 on black and 6.3:1 on white.
    const QColor disabled = inverse ? QColor(160, 160, 160) : QColor(96, 96, 96);
    for (const QPalette::ColorRole role :
         {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) {
        colours.setColor(QPalette::Disabled, role, disabled);
    }
    return colours;
}

QPalette DisplayPalette() {
    return programContrast == TContrast::Normal ? ClassicPalette()
                                                : HighContrastPalette(programContrast);
}

// Each channel is turned from its sRGB value into linear light before weighting. The weights add
// up to 1, so black gives 0 and white 1; alpha is ignored.
double RelativeLuminance(const QColor& colour) {
    auto linear = [](int channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour.red()) + 0.7152 * linear(colour.green()) +
           0.0722 * linear(colour.blue());
}

// The lighter colour goes on top, so the order of the arguments does not matter and the result is
// at least 1. The 0.05 keeps black from dividing by zero: white on black is 1.05 / 0.05 = 21.
double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// Blue on black starts at about 2.4:1; step 8 mixes in 40% white and returns (102, 102, 255), at
// about 4.9:1. Blue on the classic face is about 7.5:1 and comes back unchanged.
QColor ReadableLinkColour(const QPalette& palette) {
    const QColor ground = palette.color(QPalette::Active, QPalette::Window);
    QColor link = palette.color(QPalette::Active, QPalette::Link);
    constexpr double least = 4.5;
    if (ContrastRatio(link, ground) >= least) {
        return link;
    }
    // Towards white on a dark face, towards black on a light one, keeping the hue; white and
    // black themselves reach 4.5:1 on any face that the other does not.
    const bool darkGround = ContrastRatio(clWhite, ground) >= ContrastRatio(clBlack, ground);
    const QColor end = darkGround ? clWhite : clBlack;
    // Starts at 1 because step 0 is the link colour already tested. The first step that passes is
    // taken, which keeps the colour as near to the original as steps of 5% allow.
    for (int step = 1; step <= 20; ++step) {
        const double t = step / 20.0;
        const QColor mixed(qRound(link.red() + (end.red() - link.red()) * t),
                           qRound(link.green() + (end.green() - link.green()) * t),
                           qRound(link.blue() + (end.blue() - link.blue()) * t));
        if (ContrastRatio(mixed, ground) >= least) {
            return mixed;
        }
    }
    // The last step, with t = 1, has already tried this same colour.
    return end;
}
