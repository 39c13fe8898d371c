/*
 * Writes a recording's bytes straight to a file descriptor; a failed open is kept as text and
 * returned by later writes.
 */
#include "replay/ReplaySink.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace racer {

FileSink::FileSink(const std::string& path)
    : fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644)) {
    if (fd_ < 0) {
        openError_ = std::strerror(errno);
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
            // Interrupted before a byte went out: the same bytes are tried again.
            if (errno == EINTR) {
                continue;
            }
            return std::string(std::strerror(errno));
        }
        // A write may take 10 of 25 bytes; the other 15 go round again.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return std::nullopt;
}

}  // namespace racer
