/*
 * Turns whatever a handler throws into an Exception and passes it to one replaceable failure
 * handler, or to standard error.
 */
#include "platform/core/Guard.h"

#include <cstdio>
#include <exception>
#include <new>

namespace {

// Null until SetFailureHandler installs one; passing null brings back the printing.
TFailureHandler FailureHandler = nullptr;

void Report(QObject* sender, const Exception& failure) {
    if (FailureHandler != nullptr) {
        try {
            FailureHandler(sender, failure);
        } catch (...) {
            // Prints the first failure, not the one the handler threw.
            std::fprintf(stderr, "zovudaz: %s\n", failure.Message().c_str());
        }
    } else {
        std::fprintf(stderr, "zovudaz: %s\n", failure.Message().c_str());
    }
}

} // namespace

void Guarded(QObject* sender, const std::function<void()>& handler) {
    try {
        handler();
    } catch (const Exception& failure) {
        Report(sender, failure);
    } catch (const std::bad_alloc&) {
        // Must precede std::exception, its base, which would otherwise catch it.
        Report(sender, Exception("Mémoire insuffisante"));
    } catch (const std::exception& failure) {
        Report(sender, Exception(failure.what()));
    } catch (...) {
        Report(sender, Exception("Erreur inattendue"));
    }
}

void SetFailureHandler(TFailureHandler handler) {
    FailureHandler = handler;
}
