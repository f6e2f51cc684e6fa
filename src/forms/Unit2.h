#pragma once
// The custom-time dialog "Temps Maxi".

#include "Dialog.h"

class TForm2 : public TDialog {
    Q_OBJECT
public:
    TForm2();
};

extern TForm2* Form2;
