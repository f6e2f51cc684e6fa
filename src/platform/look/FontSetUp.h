#pragma once
// Fontconfig's set-up begun before Qt starts.

#include <thread>

// Fontconfig's set-up (its configuration and the font caches, read once per process: the most of
// what the first font costs, 6 to 10 ms) begun on a worker, so that it runs while Qt connects to
// the display. Made before QApplication; Wait() before the first font is asked for (Qt's own use
// of fontconfig would otherwise do the same work again beside it).
class TFontSetUp {
public:
    TFontSetUp();
    TFontSetUp(const TFontSetUp&) = delete;
    TFontSetUp& operator=(const TFontSetUp&) = delete;
    ~TFontSetUp() { Wait(); }
    void Wait();

private:
    std::thread worker_;
};
