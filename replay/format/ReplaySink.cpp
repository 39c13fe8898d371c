#include "replay/format/ReplaySink.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace racer {

FileSink::FileSink(const std::string& path, Existing existing) {
    // Never through a symbolic link, which could point anywhere; never truncated on opening,
    // which would wipe a file that another recording holds.
    int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC;
    if (existing == Existing::Refuse) {
        flags |= O_EXCL;
    }
    fd_ = ::open(path.c_str(), flags, 0644);
    if (fd_ < 0) {
        const int error = errno;
        if (error == EEXIST) {
            openError_ = "the file exists (--overwrite replaces it)";
        } else if (error == ELOOP) {
            openError_ = "it is a symbolic link";
        } else {
            openError_ = std::strerror(error);
        }
        return;
    }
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
    return std::nullopt;
}

}  // namespace racer
