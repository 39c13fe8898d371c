#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "replay/format/ReplayFormat.h"

namespace racer {

// The file's lines as a recording writes them (docs/replay-format.md), appended to a text, with
// a checksum line after every kLinesPerChecksum lines and the closing line's checksum over the
// lines since the last one. The reader in ReplayFormat.h takes exactly what this writes.
class ReplayWriter {
  public:
    // Writes version `version`'s lines: older versions only for what reads them (a test's
    // file of an earlier version).
    explicit ReplayWriter(int version = kReplayVersion) : version_(version) {}

    // The header and the start line.
    void begin(std::string& out, std::uint32_t startTimeOfDayMs);
    // An input: the calls and milliseconds since the previous input line (or the start), and
    // for a key its bytes.
    void input(std::string& out, InputKind kind, std::uint64_t calls, std::uint32_t ms,
               std::string_view key = {});
    // The digests of pass `pass`'s phases, in the order they ran.
    void checkpoint(std::string& out, std::uint64_t pass, const std::vector<std::uint8_t>& digests);
    // The closing line: the calls the run made and, from version 2 on, the final digest.
    // Nothing may follow it.
    void close(std::string& out, std::uint64_t calls, std::uint64_t finalDigest);

  private:
    void append(std::string& out, std::string_view line);

    int version_;
    int linesInBlock_ = 0;
    std::uint32_t blockCrc_ = 0;
};

}  // namespace racer
