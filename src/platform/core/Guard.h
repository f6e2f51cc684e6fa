#pragma once
// The guard around every event handler, below the controls and the application object.

#include "engine/Exceptions.h"

#include <QObject>

#include <functional>

// The one guard through which every event handler is entered: an escaping failure is reported
// through Application->HandleException and the rest of the handler is skipped.
void Guarded(QObject* sender, const std::function<void()>& handler);

// What Guarded hands an escaping failure to: the application object's HandleException, set while
// one lives. Without a handler, or when the handler itself fails, the message is printed on the
// standard error.
using TFailureHandler = void (*)(QObject* sender, const Exception& failure);
void SetFailureHandler(TFailureHandler handler);
