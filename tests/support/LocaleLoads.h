#pragma once
// Locale loads from the tests' own locales, left out of the leak checker's count.

#if defined(__SANITIZE_ADDRESS__)
#define ZOVUDAZ_TEST_LSAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZOVUDAZ_TEST_LSAN 1
#endif
#endif
#ifdef ZOVUDAZ_TEST_LSAN
#include <sanitizer/lsan_interface.h>
#endif

// glibc keeps, for good, the search list that newlocale builds from LOCPATH for each locale it
// loads from there, and the leak checker reports it. Only the tests set LOCPATH; while one of
// these is alive, what is allocated is not counted.
class TLocaleLoadLeakIgnored {
public:
#ifdef ZOVUDAZ_TEST_LSAN
    TLocaleLoadLeakIgnored() {
        __lsan_disable();
    }
    ~TLocaleLoadLeakIgnored() {
        __lsan_enable();
    }
#else
    TLocaleLoadLeakIgnored() = default;
#endif
    TLocaleLoadLeakIgnored(const TLocaleLoadLeakIgnored&) = delete;
    TLocaleLoadLeakIgnored& operator=(const TLocaleLoadLeakIgnored&) = delete;
};
