#include "Unit4.h"

TForm4* Form4 = nullptr;

TForm4::TForm4() : TDialog(QStringLiteral("A Propos"), 200, 100) {}
