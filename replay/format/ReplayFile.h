#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "replay/format/PackedReplay.h"
#include "replay/format/ReplayFormat.h"

namespace racer {

// A file read a piece at a time, once, from its start: a regular file, a pipe or a FIFO alike.
class ReplayFileBytes {
  public:
    explicit ReplayFileBytes(const std::string& path);
    ~ReplayFileBytes();
    ReplayFileBytes(const ReplayFileBytes&) = delete;
    ReplayFileBytes& operator=(const ReplayFileBytes&) = delete;

    // The next bytes; empty at the end or on a fault (error()).
    std::string_view next();
    // The errno of the fault, 0 while there is none.
    [[nodiscard]] int error() const { return error_; }
    // The fault in one line: "FILE: cannot be read: ...".
    [[nodiscard]] std::string errorLine() const;

  private:
    std::string path_;
    int fd_;
    int error_;
    std::array<char, 65536> chunk_{};
};

// A fault of a file in one line: "FILE: line N: ...".
[[nodiscard]] std::string replayFaultLine(const std::string& path, const ReplayFileError& error);

// A file longer than a reader was asked to hold: at least this many bytes.
struct ReplayTooLong {
    std::uintmax_t bytes = 0;
};

// The next bytes of a replay; empty at its end.
using ReplayBytes = std::function<std::string_view()>;

// Reads the replay whose bytes `next` gives, named `name` in its lines, packed as it is read, so
// that its text is never held whole; or says in one line ("NAME: line N: ...") why there is
// none. Reading stops at the first wrong line, and past `mostBytes`.
[[nodiscard]] std::variant<PackedReplay, std::string, ReplayTooLong> readReplay(
    const std::string& name, const ReplayBytes& next, std::uintmax_t mostBytes = UINTMAX_MAX);

// Reads the replay in the file at `path` once, from its start (a regular file, a pipe or a FIFO
// alike), and holds it whole, packed as it is read; or says in one line ("FILE: line N: ...",
// "FILE: cannot be read: ...") why there is none. Reading stops at the first wrong line, so that
// an endless or binary input is refused at once, and past `mostBytes`.
[[nodiscard]] std::variant<PackedReplay, std::string, ReplayTooLong> readReplayFile(
    const std::string& path, std::uintmax_t mostBytes = UINTMAX_MAX);

}  // namespace racer
