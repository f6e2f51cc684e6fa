#pragma once
// The Options dialog.

#include "Dialog.h"

class TForm3 : public TDialog {
    Q_OBJECT
public:
    TForm3();
};

extern TForm3* Form3;
