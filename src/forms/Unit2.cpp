#include "Unit2.h"

TForm2* Form2 = nullptr;

TForm2::TForm2() : TDialog(QStringLiteral("Temps Maxi"), 200, 100) {}
