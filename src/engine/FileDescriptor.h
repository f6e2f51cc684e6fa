#pragma once
// A file descriptor owned by one object: closed when it ends.

#include <unistd.h>

struct TFd {
    int fd = -1;
    TFd() = default;
    explicit TFd(int f) : fd(f) {}
    TFd(const TFd&) = delete;
    TFd& operator=(const TFd&) = delete;
    ~TFd() {
        if (fd >= 0) {
            ::close(fd);
        }
    }
};
