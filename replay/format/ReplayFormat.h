#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace racer {

// The replay file, version 2 (docs/replay-format.md); version 1 files are read too. A replay holds
// what a run of the game cannot derive by itself: the clock's start, every clock reading whose
// value changed, every poll that returned a key, and, for the pace only, when each wait ended; each
// keyed by the count of platform calls, so that nothing depends on timing. Checkpoints after every
// pass let a replay name the first pass and phase that departs from the recording.

inline constexpr std::string_view kReplayHeader = "passage-racer replay";
inline constexpr int kReplayVersion = 3;
// The first version whose closing line carries the final digest: a check after the last input.
inline constexpr int kFinalDigestVersion = 2;
// The first version whose digests carry every input line as the run meets it (its kind, call,
// time and key), so that no line can change, move, go or come unnoticed, whether the game
// heeds it or not: a key the game ignores, a time mark, the end of a wait.
inline constexpr int kInputDigestVersion = 3;
// A recording writes a line with a call position at least this often (a time mark when nothing
// else happens), so that no line of a file can make a replay run on without limit.
inline constexpr std::uint64_t kMostCallsBetweenLines = std::uint64_t{1} << 20;
// The most inputs one pass has in a file: a run meets a line at least every
// kMostCallsBetweenLines calls, and a pass makes hundreds of calls, so that a recording never
// comes near it, save after days on the selection page. A file with more, endless or not, is
// refused there rather than read on without end.
inline constexpr std::uint64_t kMostInputsInAPass = std::uint64_t{1} << 19;
// A checksum line follows every this many lines, so that a changed byte is found within them.
inline constexpr int kLinesPerChecksum = 1000;

// What happened at a platform call.
enum class InputKind : std::uint8_t {
    Key,    // the poll returned a key
    Clock,  // the clock was read and its value changed
    Wait,   // a wait ended (pace only)
    Mark,   // nothing: a time mark after a long run of calls without a line (pace only)
};

struct ReplayInput {
    std::uint64_t call = 0;  // 1 for the game's first platform call
    InputKind kind = InputKind::Mark;
    // Milliseconds since the clock's start; the clock reads clockReadingAt(start + ms) from a
    // Clock input on. Summed in 64 bits; the game's clock takes it modulo 2^32.
    std::uint64_t ms = 0;
    std::array<char, 2> key{};  // Key only: one byte, or NUL and a scan code
    std::uint8_t keyLength = 0;
    int line = 0;

    [[nodiscard]] std::string_view keyText() const { return {key.data(), keyLength}; }
};

// The digests of the phases of one pass, in the order they ran.
struct ReplayCheckpoint {
    std::uint64_t pass = 0;
    std::size_t firstDigest = 0;  // into Replay::digests
    std::size_t digestCount = 0;
    int line = 0;
};

struct Replay {
    int version = kReplayVersion;
    std::uint32_t startTimeOfDayMs = 0;
    std::vector<ReplayInput> inputs;
    std::vector<ReplayCheckpoint> checkpoints;
    std::vector<std::uint8_t> digests;
    // The calls the recording made, from its closing line; nothing when the file was cut short
    // and ends without one.
    std::optional<std::uint64_t> totalCalls;
    // Version 2 on: the chain of checkpoints carried on over the run's state at its last call.
    std::optional<std::uint64_t> finalDigest;
    // The last complete line (the closing line, or where a cut-short file stops).
    int lastLine = 0;
};

// What is wrong with a file, and on which line (1-based).
struct ReplayFileError {
    int line = 0;
    std::string what;
};

// The longest line a reader takes: far beyond any a recording writes (pass 0's checkpoint grows
// by two digits a selection page), short enough that an endless line is refused at once.
inline constexpr std::size_t kLongestReplayLine = std::size_t{1} << 20;

// Reads a replay as its bytes come, checking each line as it is complete, so that a file that is
// no replay is refused at its first wrong line, however much follows. A last line without its
// line end counts when it is a whole closing line (a file whose final line feed was lost), and is
// otherwise ignored, as a line a killed recording did not finish; a file without its closing
// line reads (as cut short) up to there. Every other departure from the format is an error on
// its line.
class ReplayReader {
  public:
    ReplayReader();
    ~ReplayReader();
    ReplayReader(const ReplayReader&) = delete;
    ReplayReader& operator=(const ReplayReader&) = delete;

    // The next bytes of the file: the first fault, as soon as it is known (and at every later
    // call).
    [[nodiscard]] std::optional<ReplayFileError> feed(std::string_view bytes);
    // The file has no more bytes.
    [[nodiscard]] std::variant<Replay, ReplayFileError> finish();
    // Moves the inputs, checkpoints and digests read so far to the end of `into`'s; a
    // checkpoint's firstDigest counts every digest read, those moved out before included.
    void takeRead(Replay& into);
    [[nodiscard]] std::uint32_t startTimeOfDayMs() const;
    // The file's format version, once its header is read.
    [[nodiscard]] int version() const;
    // The complete lines read so far.
    [[nodiscard]] int linesRead() const;

  private:
    class Lines;
    std::unique_ptr<Lines> lines_;
};

// Reads a whole file's text with a ReplayReader.
[[nodiscard]] std::variant<Replay, ReplayFileError> parseReplay(std::string_view text);

// Pieces shared by the writer and the reader ---------------------------------------------------

// The first field of an input line of `kind`: "k", "c", "w" or "t".
[[nodiscard]] std::string_view inputLineName(InputKind kind);

// CRC-32 (the polynomial of zlib and PNG), continued from `crc` (0 to start).
[[nodiscard]] std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);

// A byte as two lowercase hex digits, appended to `out`: the file's spelling of a digest and
// of an escaped key byte.
void appendHexByte(std::string& out, std::uint8_t byte);

// A checksum as the file writes it: eight lowercase hex digits.
[[nodiscard]] std::string checksumText(std::uint32_t crc);

// The final digest as the closing line writes it: sixteen lowercase hex digits.
[[nodiscard]] std::string finalDigestText(std::uint64_t digest);

// A key as the file writes it: printable ASCII as itself, other bytes, the space and the
// backslash as \xHH ("6", "\x20", "\x00H").
[[nodiscard]] std::string escapeKey(std::string_view key);

}  // namespace racer
