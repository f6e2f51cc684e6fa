#pragma once
// The main window.

#include "Countdown.h"
#include "Presets.h"

#include <QMainWindow>

#include <cstdint>
#include <string>

class TForm1 : public QMainWindow {
    Q_OBJECT
public:
    TForm1();
    ~TForm1() override;

    // The one start of a countdown, for a preset picture and for the custom-time dialog:
    // Start, then the clock and the sign black, the gauge lime at 0, the clock "00:00", the timer
    // on. A refused start (EConvertError) leaves the display and the timer untouched.
    void StartCountdown(std::int32_t minutes, const std::string& summaryLabel);
};

extern TForm1* Form1;
// The one countdown of the program and the one preset table.
extern TCountdown Countdown;
extern TPresets Presets;
