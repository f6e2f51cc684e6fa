#pragma once
// The program's colours and palettes: the fixed colours, the desktop theme's, the classic light
// face, the desktop's contrast setting and the palettes that follow it (the high-contrast ones, the
// display area's own), and a link colour that stays readable on whatever face it is drawn on.

#include <QColor>
#include <QPalette>

// Fixed colours, as red, green, blue.
inline const QColor clBlack{0, 0, 0};
inline const QColor clLime{0, 255, 0};
inline const QColor clRed{255, 0, 0};
inline const QColor clWhite{255, 255, 255};
inline const QColor clBlue{0, 0, 255};

// The desktop theme's colours.
QColor clBtnFace();
QColor clBtnHighlight();
QColor clBtnShadow();
QColor clWindowText();

// The classic light desktop's colours, whatever the theme: a light grey face (240, 240, 240), black
// text, a white highlight and a grey shadow (160, 160, 160). A control given this palette keeps
// them, and so do the controls inside it, for the fixed colours drawn on them to keep their
// contrast.
QPalette ClassicPalette();

enum class TContrast {
    Normal,
    // Black on white.
    High,
    // White on black.
    HighInverse,
};

// What the desktop asks for: the GTK theme HighContrast or HighContrastInverse (GTK_THEME, as GNOME
// and Xfce set it for their programs; "HighContrast:dark" is the inverse one), or, with Qt 6.10
// and later, the platform's contrast preference with its colour scheme.
TContrast DesktopContrast();

// The contrast the program runs with: Normal until UseContrast. TApplication::Initialize sets the
// desktop's, and the application palette with it.
TContrast ProgramContrast();
void UseContrast(TContrast contrast);

// The palettes of the two high-contrast settings: every text at 7:1 or more on its ground, links
// included, disabled texts at 4.5:1 or more.
QPalette HighContrastPalette(TContrast contrast);

// The display area's palette: the classic light face (ClassicPalette) that its fixed colours were
// drawn for, or under a high-contrast setting that setting's palette.
QPalette DisplayPalette();

// The relative luminance of a colour and the contrast ratio of two, as WCAG 2 defines them.
double RelativeLuminance(const QColor& colour);
double ContrastRatio(const QColor& a, const QColor& b);

// The palette's link colour when it reaches 4.5:1 on the palette's window colour; otherwise the
// same hue made lighter (on a dark face) or darker (on a light one) until it does.
QColor ReadableLinkColour(const QPalette& palette);
