#pragma once
// Replacing a small file in one step, so that a reader never sees half of it and a failed write
// leaves the old content in place.

#include <cstddef>
#include <string>
#include <sys/types.h>

// The one way bytes reach the disk, so tests can make a write fall short or take its time.
struct TFileWriter {
    virtual ~TFileWriter() = default;
    virtual ssize_t Write(int fd, const void* data, std::size_t size) const;
    virtual int Sync(int fd) const;
};

// Makes `bytes` the content of `fileName`: a temporary file in the same folder, written and
// flushed, then renamed over the old one (through a symbolic link, the target is replaced; the
// new file keeps the old one's permissions). On any failure the old file stays as it was and the
// temporary is removed. EFCreateError (with `fileName`) when the file or its folder cannot be
// written, a read-only file being refused, never replaced; EWriteError when the write falls short.
//
// The writer holds a lock (flock) on its temporary from its creation until it has become the
// file. A write that is cut short (the program killed, the machine off) leaves its temporary
// behind; each write first removes those of this file that no one holds, whatever their age:
// only names this unit gives, in the file's folder, plain files of this user. A slow write of
// another process is never cancelled.
void WriteFileAtomically(const std::string& fileName, const std::string& bytes,
                         const TFileWriter& writer = TFileWriter{});
