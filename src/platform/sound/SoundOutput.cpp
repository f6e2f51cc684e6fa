/*
 * Hands each posted call, moved rather than copied, to the worker.
 */
#include "platform/sound/SoundOutput.h"

#include <utility>

TSoundOutput::TSoundOutput() = default;
TSoundOutput::~TSoundOutput() = default;

void TSoundOutput::Post(std::function<void()> call) {
    worker_.Post(std::move(call));
}
