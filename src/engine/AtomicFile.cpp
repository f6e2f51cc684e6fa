#include "engine/AtomicFile.h"

#include "engine/Exceptions.h"
#include "engine/FileDescriptor.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

ssize_t TFileWriter::Write(int fd, const void* data, std::size_t size) const {
    return ::write(fd, data, size);
}

int TFileWriter::Sync(int fd) const {
    return ::fsync(fd);
}

namespace {

bool SameFile(const struct stat& a, const struct stat& b) {
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        return ".";
    }
    if (slash == 0) {
        return "/";
    }
    return path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path) {
    const auto slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The file a name stands for once its symbolic links are followed; the file itself need not
// exist. Empty when the links cannot be followed (a loop, a link that cannot be read).
std::string FollowLinks(const std::string& fileName) {
    std::string path = fileName;
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0) {
            return errno == ENOENT ? path : std::string();
        }
        if (!S_ISLNK(st.st_mode)) {
            return path;
        }
        std::vector<char> target(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 4096);
        const ssize_t n = ::readlink(path.c_str(), target.data(), target.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) {
            return std::string();
        }
        const std::string link(target.data(), static_cast<std::size_t>(n));
        path = link[0] == '/' ? link : DirectoryOf(path) + "/" + link;
    }
    return std::string();
}

// Whether a name is one this unit gives the temporaries of the file `base`: "." + base + "." +
// pid + "-" + digits + "-" + digits + ".tmp".
bool IsTemporaryName(const std::string& name, const std::string& base) {
    const std::string prefix = "." + base + ".";
    const std::string suffix = ".tmp";
    if (name.size() <= prefix.size() + suffix.size() ||
        name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return false;
    }
    const std::string middle =
        name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Three runs of digits with a '-' between them; the first, a process id, is not 0.
    int runs = 0;
    std::size_t i = 0;
    long long pid = 0;
    while (i < middle.size()) {
        const std::size_t start = i;
        while (i < middle.size() && middle[i] >= '0' && middle[i] <= '9') {
            if (runs == 0 && pid < 100000000) {
                pid = pid * 10 + (middle[i] - '0');
            }
            ++i;
        }
        if (i == start || i - start > 20) {
            return false;
        }
        ++runs;
        if (i < middle.size()) {
            if (middle[i] != '-' || runs == 3) {
                return false;
            }
            ++i;
            if (i == middle.size()) {
                return false;
            }
        }
    }
    return runs == 3 && pid > 0 && pid < 100000000;
}

// Removes the temporaries of `target` that no writer holds: a writer holds its own from its
// creation to its rename, so one that can be locked here is a leftover of a write that was cut
// short. One that cannot be opened or locked stays (a file system without locks keeps them all).
void RemoveUnheldTemporaries(const std::string& target) {
    const std::string base = BaseNameOf(target);
    DIR* folder = ::opendir(DirectoryOf(target).c_str());
    if (folder == nullptr) {
        return;
    }
    const int at = ::dirfd(folder);
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (!IsTemporaryName(name, base)) {
            continue;
        }
        struct stat st {};
        if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid()) {
            continue;
        }
        constexpr int Flags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
        TFd file(::openat(at, name.c_str(), O_RDONLY | Flags));
        if (file.fd < 0 && errno == EACCES) {
            file.fd = ::openat(at, name.c_str(), O_WRONLY | Flags); // a write-only file's copy
        }
        struct stat opened {};
        if (file.fd < 0 || ::fstat(file.fd, &opened) != 0 || !SameFile(opened, st) ||
            ::flock(file.fd, LOCK_EX | LOCK_NB) != 0) {
            continue;
        }
        // Locked: its writer is gone. The name must still be this file.
        struct stat now {};
        if (::fstatat(at, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) == 0 && SameFile(now, opened)) {
            ::unlinkat(at, name.c_str(), 0);
        }
    }
    ::closedir(folder);
}

// The temporary file of one write, created exclusively beside the target and locked. It is
// removed, still locked, unless it has become the file.
class TLockedTemporary {
public:
    // Creates it; false when no temporary can be created there.
    bool Create(const std::string& target) {
        static std::atomic<unsigned> counter = 0;
        const std::string prefix = DirectoryOf(target) + "/." + BaseNameOf(target) + ".";
        const auto stamp = static_cast<unsigned long long>(
            std::chrono::steady_clock::now().time_since_epoch().count());
        for (int attempt = 0; attempt < 100; ++attempt) {
            const std::string name = prefix + std::to_string(::getpid()) + "-" +
                                     std::to_string(stamp % 1000000) + "-" +
                                     std::to_string(++counter) + ".tmp";
            const int fd =
                ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0666);
            if (fd < 0) {
                if (errno == EEXIST) {
                    continue;
                }
                return false;
            }
            if (Lock(fd, name)) {
                fd_ = fd;
                name_ = name;
                return true;
            }
            ::close(fd);
        }
        return false;
    }

    int Fd() const { return fd_; }
    const std::string& Name() const { return name_; }

    // Closes the written file and says whether the close went well; the lock stays, on a second
    // descriptor, until the temporary has become the file or is removed.
    bool CloseWritten() {
        lockFd_ = ::dup(fd_);
        if (lockFd_ < 0) {
            return false;
        }
        const int f = std::exchange(fd_, -1);
        return ::close(f) == 0;
    }

    // It has become the file: the lock ends with the descriptors, the name stays.
    void Keep() { name_.clear(); }

    ~TLockedTemporary() {
        if (!name_.empty()) {
            ::unlink(name_.c_str());
        }
        for (const int f : {fd_, lockFd_}) {
            if (f >= 0) {
                ::close(f);
            }
        }
    }

private:
    // Locks a file just created. Between its creation and the lock, a write of another process
    // may have found it unheld: that one holds it now and removes it, or has removed it already.
    static bool Lock(int fd, const std::string& name) {
        struct stat own {};
        if (::fstat(fd, &own) != 0) {
            return false;
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK) {
                struct stat st {};
                if (::lstat(name.c_str(), &st) == 0 && SameFile(st, own)) {
                    ::unlink(name.c_str());
                }
                return false;
            }
            // A file system without locks: the write goes on unheld, and no write there removes
            // a temporary it cannot lock.
        }
        struct stat st {};
        return ::lstat(name.c_str(), &st) == 0 && SameFile(st, own);
    }

    int fd_ = -1;
    int lockFd_ = -1;
    std::string name_;
};

} // namespace

void WriteFileAtomically(const std::string& fileName, const std::string& bytes,
                         const TFileWriter& writer) {
    const std::string target = FollowLinks(fileName);
    if (target.empty()) {
        throw EFCreateError::ForFile(fileName);
    }

    // An existing file must be a plain file that may be written: a read-only file is refused,
    // never replaced (the rename below would replace it without asking).
    struct stat old {};
    bool exists = false;
    if (::stat(target.c_str(), &old) == 0) {
        exists = true;
        if (!S_ISREG(old.st_mode) || (old.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
            ::access(target.c_str(), W_OK) != 0) {
            throw EFCreateError::ForFile(fileName);
        }
    } else if (errno != ENOENT) {
        throw EFCreateError::ForFile(fileName);
    }

    RemoveUnheldTemporaries(target);
    TLockedTemporary temp;
    if (!temp.Create(target)) {
        throw EFCreateError::ForFile(fileName);
    }
    if (exists) {
        // The new file keeps the old one's permissions and, where allowed, its owner.
        if (::fchmod(temp.Fd(), old.st_mode & 07777) != 0) {
            // the file stays readable and writable by its maker; nothing is lost
        }
        if (::fchown(temp.Fd(), old.st_uid, old.st_gid) != 0) {
            // the maker stays the owner
        }
    }

    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = writer.Write(temp.Fd(), bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            throw EWriteError();
        }
        done += std::min(static_cast<std::size_t>(n), bytes.size() - done);
    }
    if (writer.Sync(temp.Fd()) != 0) {
        throw EWriteError();
    }
    if (!temp.CloseWritten()) {
        throw EWriteError();
    }
    if (::rename(temp.Name().c_str(), target.c_str()) != 0) {
        throw EFCreateError::ForFile(fileName);
    }
    temp.Keep();

    // The new name on disk too; a folder that cannot be synced still holds the file.
    TFd dir(::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd >= 0) {
        ::fsync(dir.fd);
    }
}
