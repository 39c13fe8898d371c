/*
 * Reads a replay from a file or any other source of bytes and hands back the packed replay, a
 * one-line message or the news that it is too long. The bytes go from ReplayFileBytes through
 * readReplay into a ReplayPacker, one chunk at a time.
 */
#include "replay/format/ReplayFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace racer {

// The members are set in the order they are declared, so errno is read right after open has
// failed.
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
        // A signal cut the read short before any byte came; it is simply tried again.
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got < 0) {
            error_ = errno;
            break;
        }
        // A count of 0 is the file's end and gives an empty view. The view points into chunk_, so
        // the next call overwrites it.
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

std::variant<PackedReplay, std::string, ReplayTooLong> readReplay(const std::string& name,
                                                                  const ReplayBytes& next,
                                                                  std::uintmax_t mostBytes) {
    ReplayPacker packer;
    std::uintmax_t bytesRead = 0;
    for (std::string_view bytes = next(); !bytes.empty(); bytes = next()) {
        bytesRead += bytes.size();
        // Tested before the chunk is parsed; a replay of exactly `mostBytes` is still read.
        if (bytesRead > mostBytes) {
            return ReplayTooLong{bytesRead};
        }
        if (auto wrong = packer.feed(bytes)) {
            return replayFaultLine(name, *wrong);
        }
    }
    auto packed = packer.finish();
    if (const auto* error = std::get_if<ReplayFileError>(&packed)) {
        return replayFaultLine(name, *error);
    }
    return std::get<PackedReplay>(std::move(packed));
}

std::variant<PackedReplay, std::string, ReplayTooLong> readReplayFile(const std::string& path,
                                                                      std::uintmax_t mostBytes) {
    ReplayFileBytes file(path);
    auto read = readReplay(
        path, [&file] { return file.next(); }, mostBytes);
    // A fault ends the bytes as their end would: it is told instead of what they made.
    if (file.error() != 0) {
        return file.errorLine();
    }
    return read;
}

}  // namespace racer
