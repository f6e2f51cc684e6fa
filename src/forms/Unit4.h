#pragma once
// The About dialog "A Propos".

#include "Dialog.h"

class TForm4 : public TDialog {
    Q_OBJECT
public:
    TForm4();
};

extern TForm4* Form4;
