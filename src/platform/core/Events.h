#pragma once
// The handlers that controls and timers call.

#include <QObject>

#include <functional>

// The keyboard modifiers held during a mouse event.
using TShiftState = Qt::KeyboardModifiers;

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TMouseMoveEvent = std::function<void(QObject* Sender, TShiftState Shift, int X, int Y)>;
