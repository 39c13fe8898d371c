#include "replay/format/ReplaySink.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace racer {

namespace {

// What a path that is no regular file is, in the words that say why a recording refuses it.
std::optional<std::string> notARegularFile(mode_t mode) {
    if (S_ISREG(mode)) {
        return std::nullopt;
    }
    if (S_ISLNK(mode)) {
        return "it is a symbolic link";
    }
    const char* what = S_ISDIR(mode)    ? "a folder"
                       : S_ISFIFO(mode) ? "a named pipe (FIFO)"
                       : S_ISSOCK(mode) ? "a socket"
                                        : "a device";
    return "it is " + std::string(what) + ", not a regular file";
}

}  // namespace

FileSink::FileSink(const std::string& path, Existing existing) {
    // A path that names something other than a regular file is refused before it is opened: a
    // named pipe would hold the opening until some reader came, a device is no place for a
    // replay, and a symbolic link could point anywhere.
    struct stat there {};
    if (::lstat(path.c_str(), &there) == 0) {
        openError_ = notARegularFile(there.st_mode);
        if (!openError_ && existing == Existing::Refuse) {
            openError_ = "the file exists (--overwrite replaces it)";
        }
        if (openError_) {
            return;
        }
    }
    // Never through a symbolic link; never truncated on opening, which would wipe a file that
    // another recording holds; never waiting, should the path have become a named pipe since.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK;
    if (existing == Existing::Refuse) {
        flags |= O_EXCL;
    }
    fd_ = ::open(path.c_str(), flags, 0644);
    if (fd_ < 0) {
        const int error = errno;
        if (error == EEXIST) {
            openError_ = "the file exists (--overwrite replaces it)";
        } else if (error == ELOOP) {
            openError_ = notARegularFile(S_IFLNK);
        } else {
            openError_ = std::strerror(error);
        }
        return;
    }
    if (::fstat(fd_, &there) == 0) {
        openError_ = notARegularFile(there.st_mode);
    }
    if (openError_) {
        ::close(fd_);
        fd_ = -1;
        return;
    }
    // Writes wait as a regular file's do.
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
    if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        openError_ = error == EWOULDBLOCK ? "another program is recording into it"
                                          : std::string(std::strerror(error));
    } else if (::ftruncate(fd_, 0) != 0) {
        openError_ = std::strerror(errno);
    }
    if (openError_) {
        ::close(fd_);
        fd_ = -1;
    }
}

FileSink::~FileSink() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::optional<std::string> FileSink::write(std::string_view bytes) {
    if (fd_ < 0) {
        return openError_;
    }
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd_, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return std::string(std::strerror(errno));
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    // Written into a file nobody can reach any more: the run would be lost without a word.
    struct stat written {};
    if (::fstat(fd_, &written) == 0 && written.st_nlink == 0) {
        return std::string("the file was deleted (or its folder) while the run was recorded");
    }
    return std::nullopt;
}

}  // namespace racer
