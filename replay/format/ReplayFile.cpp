#include "replay/format/ReplayFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace racer {

ReplayFileBytes::ReplayFileBytes(const std::string& path)
    : path_(path), fd_(::open(path.c_str(), O_RDONLY | O_CLOEXEC)), error_(fd_ < 0 ? errno : 0) {}

ReplayFileBytes::~ReplayFileBytes() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::string_view ReplayFileBytes::next() {
    while (fd_ >= 0 && error_ == 0) {
        const ssize_t got = ::read(fd_, chunk_.data(), chunk_.size());
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error_ = errno;
            break;
        }
        return {chunk_.data(), static_cast<std::size_t>(got)};
    }
    return {};
}

std::string ReplayFileBytes::errorLine() const {
    return path_ + ": cannot be read: " + std::strerror(error_);
}

std::string replayFaultLine(const std::string& path, const ReplayFileError& error) {
    return path + ": line " + std::to_string(error.line) + ": " + error.what;
}

std::variant<Replay, std::string, ReplayTooLong> readReplayFile(const std::string& path,
                                                                std::uintmax_t mostBytes) {
    ReplayFileBytes file(path);
    ReplayReader reader;
    std::uintmax_t bytesRead = 0;
    for (;;) {
        const std::string_view bytes = file.next();
        if (file.error() != 0) {
            return file.errorLine();
        }
        if (bytes.empty()) {
            break;
        }
        bytesRead += bytes.size();
        if (bytesRead > mostBytes) {
            return ReplayTooLong{bytesRead};
        }
        if (auto wrong = reader.feed(bytes)) {
            return replayFaultLine(path, *wrong);
        }
    }
    auto parsed = reader.finish();
    if (const auto* error = std::get_if<ReplayFileError>(&parsed)) {
        return replayFaultLine(path, *error);
    }
    return std::get<Replay>(std::move(parsed));
}

}  // namespace racer
