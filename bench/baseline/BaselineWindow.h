// The baseline's window, for the baseline (main.cpp) and for the sound back-ends' probes
// (tools/backendprobe.cpp): a main window of Zovudaz's size holding one centred label (or, with
// withLabel false, nothing at all), titled "Zovudaz baseline" so that bench/run.sh and
// bench/tools/session.sh find it.

#pragma once

#include <QLabel>
#include <QMainWindow>

inline QLabel* SetUpBaselineWindow(QMainWindow& window, bool withLabel = true) {
    window.setWindowTitle(QStringLiteral("Zovudaz baseline"));
    window.resize(332, 160);
    if (!withLabel) {
        return nullptr;
    }
    auto* label = new QLabel(QStringLiteral("00:00"), &window);
    label->setAlignment(Qt::AlignCenter);
    window.setCentralWidget(label);
    return label;
}
