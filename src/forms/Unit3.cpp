#include "Unit3.h"

TForm3* Form3 = nullptr;

TForm3::TForm3() : TDialog(QStringLiteral("Options"), 200, 100) {}
