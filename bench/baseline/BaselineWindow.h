// The baseline's window, for the bare baseline (main.cpp) and for the sound back-ends' probes
// (tools/backendprobe.cpp): a main window of Zovudaz's size holding one centred label, titled
// "Zovudaz baseline" so that bench/run.sh and bench/tools/session.sh find it.

#pragma once

#include <QLabel>
#include <QMainWindow>

inline void SetUpBaselineWindow(QMainWindow& window) {
    window.setWindowTitle(QStringLiteral("Zovudaz baseline"));
    auto* label = new QLabel(QStringLiteral("00:00"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    window.resize(332, 160);
}
