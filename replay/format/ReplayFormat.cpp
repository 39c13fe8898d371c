/*
 * Checks and decodes the text of a replay line by line, and holds the helpers that spell its keys,
 * digests and checksums. ReplayReader passes its calls to Lines, which joins the pieces fed to it
 * into whole lines: the first is the header, the second the start line, and the others go by their
 * first field. Calls and times are written as differences and summed here. A running CRC covers
 * each block of lines until a checksum line or the closing line confirms it. The first fault ends
 * the reading for good.
 */
#include "replay/format/ReplayFormat.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cstddef>
#include <cstring>
#include <limits>
#include <memory>
#include <system_error>
#include <utility>

#include "platform/shared/GameClock.h"
#include "platform/shared/KeyTranslation.h"

namespace racer {

namespace {

// Entry i is what eight single-bit steps, lowest bit first, make of the byte i, so that crc32 can
// take a whole byte with one lookup.
constexpr std::array<std::uint32_t, 256> makeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int bit = 0; bit < 8; ++bit) {
            c = (c & 1u) != 0 ? 0xEDB8'8320u ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = makeCrcTable();

// A digit's position is its value, for writing and for reading. Capitals are not in it, so they
// are refused.
constexpr std::string_view kHexDigits = "0123456789abcdef";

// Printable ASCII without the space (which ends a field) and the backslash (which escapes).
bool writtenAsItself(unsigned char byte) {
    return byte > 0x20 && byte < 0x7F && byte != '\\';
}

// The input lines, by their first field.
struct LineKind {
    std::string_view name;
    std::optional<InputKind> input;  // empty for the others
};

constexpr std::array<LineKind, 4> kInputLines{{
    {"k", InputKind::Key},
    {"c", InputKind::Clock},
    {"w", InputKind::Wait},
    {"t", InputKind::Mark},
}};

// inputLineName finds a kind's name by its number, so a kind added or moved without its line here
// must stop the build.
constexpr bool inputLinesInKindOrder() {
    for (std::size_t i = 0; i < kInputLines.size(); ++i) {
        if (kInputLines[i].input != static_cast<InputKind>(i)) {
            return false;
        }
    }
    return true;
}
static_assert(inputLinesInKindOrder(), "kInputLines is indexed by InputKind");

// A line cut into its space-separated fields; two spaces in a row give an empty field, which
// no line type accepts.
class Fields {
  public:
    explicit Fields(std::string_view line) : rest_(line) {}

    // "k 5 120 a" gives four fields and then nothing. An empty line gives one empty field, and a
    // space at the line's end gives an empty field after it.
    std::optional<std::string_view> next() {
        if (done_) {
            return std::nullopt;
        }
        const std::size_t space = rest_.find(' ');
        std::string_view field = rest_.substr(0, space);
        if (space == std::string_view::npos) {
            // Set as the last field is handed out, so atEnd() is true right after it, without
            // another call to next().
            done_ = true;
        } else {
            rest_.remove_prefix(space + 1);
        }
        return field;
    }
    [[nodiscard]] bool atEnd() const { return done_; }

  private:
    std::string_view rest_;
    bool done_ = false;
};

// A decimal number as the writer writes it: digits only, no leading zero, at most `most`.
std::optional<std::uint64_t> decimal(std::string_view text, std::uint64_t most) {
    // "0" passes and "07" does not, so each number has one spelling.
    if (text.empty() || (text.size() > 1 && text[0] == '0')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars reports a number too big for 64 bits, and stops early at anything but a digit, as
    // in "12x".
    if (error != std::errc{} || end != text.data() + text.size() || value > most) {
        return std::nullopt;
    }
    return value;
}

int hexValue(char c) {
    const std::size_t at = kHexDigits.find(c);
    return at == std::string_view::npos ? -1 : static_cast<int>(at);
}

// Exactly `digits` lowercase hex digits.
std::optional<std::uint64_t> hexField(std::string_view text, std::size_t digits) {
    // At most 16 digits may be asked for, since more would shift the first ones out of the 64
    // bits.
    if (text.size() != digits) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char c : text) {
        const int digit = hexValue(c);
        if (digit < 0) {
            return std::nullopt;
        }
        value = (value << 4) | static_cast<std::uint64_t>(digit);
    }
    return value;
}

std::optional<std::uint32_t> checksumField(std::string_view text) {
    const auto value = hexField(text, 8);
    if (!value) {
        return std::nullopt;
    }
    return static_cast<std::uint32_t>(*value);
}

std::optional<std::string> unescapeKey(std::string_view text) {
    std::string key;
    for (std::size_t i = 0; i < text.size();) {
        if (text[i] == '\\') {
            // The length is tested first, so that the three bytes after the backslash are there to
            // be looked at.
            if (i + 4 > text.size() || text[i + 1] != 'x' || hexValue(text[i + 2]) < 0 ||
                hexValue(text[i + 3]) < 0) {
                return std::nullopt;
            }
            key += static_cast<char>(hexValue(text[i + 2]) * 16 + hexValue(text[i + 3]));
            i += 4;
        } else {
            key += text[i];
            i += 1;
        }
    }
    // Written one way only, so that a changed byte cannot give the same key another spelling.
    if (escapeKey(key) != text) {
        return std::nullopt;
    }
    return key;
}

// A short, printable quote of what a line begins with, for messages about unknown lines.
std::string quoteStart(std::string_view line) {
    constexpr std::size_t kMostShown = 16;
    std::string shown;
    for (const char c : line.substr(0, kMostShown)) {
        const auto byte = static_cast<unsigned char>(c);
        // Control bytes and those above ASCII become '?', so that a binary file cannot upset the
        // terminal or log that shows the message.
        shown += byte >= 0x20 && byte < 0x7F ? c : '?';
    }
    if (line.size() > kMostShown) {
        shown += "...";
    }
    return "\"" + shown + "\"";
}

// Whether a line of the header could still become the header.
bool couldBeHeader(std::string_view start) {
    // Only the length both have is compared: a start still too short to tell passes, and so does
    // anything that follows the header's name and space. takeHeader checks the rest.
    const std::string header = std::string(kReplayHeader) + " ";
    const std::size_t common = std::min(start.size(), header.size());
    return start.substr(0, common) == std::string_view(header).substr(0, common);
}

}  // namespace

// The state kept between feeds: the unfinished line, the block's checksum, the last call and time,
// and what was read but not yet taken by takeRead. Once failed_ is set, feed and finish only
// return it.
class ReplayReader::Lines {
  public:
    std::optional<ReplayFileError> feed(std::string_view bytes) {
        // Each turn takes one complete line; the loop ends when the bytes hold no further line
        // feed, at a fault or after the closing line.
        while (!failed_) {
            // The closing line's own line feed was removed with it, so even one more empty line is
            // refused.
            if (closed_) {
                if (!bytes.empty()) {
                    failed_ = ReplayFileError{lineNumber_ + 1, "text follows the closing line"};
                }
                break;
            }
            const std::size_t end = bytes.find('\n');
            const std::string_view piece = bytes.substr(0, end);
            // Counts what earlier feeds left as well, and comes before the copy, so that input
            // without line feeds never makes pending_ longer than the limit.
            if (pending_.size() + piece.size() > kLongestReplayLine) {
                failed_ = tooLong();
                break;
            }
            if (end == std::string_view::npos) {
                pending_ += piece;
                // A first line that already differs from the header is refused now, without
                // waiting for its line feed.
                if (lineNumber_ == 0 && !couldBeHeader(pending_)) {
                    failed_ = notAReplay();
                }
                break;
            }
            // A line that lies whole in `bytes` is used where it is; only one begun in an earlier
            // feed is joined in pending_.
            std::string_view line = piece;
            if (!pending_.empty()) {
                pending_ += piece;
                line = pending_;
            }
            // Raised first, because messages, inputs and checkpoints take their line number from
            // it.
            ++lineNumber_;
            failed_ = takeLine(line);
            // Only after takeLine, since `line` may be a view of pending_.
            pending_.clear();
            bytes.remove_prefix(end + 1);
        }
        return failed_;
    }

    std::variant<Replay, ReplayFileError> finish() {
        if (failed_) {
            return *failed_;
        }
        if (!closed_ && !pending_.empty() && pending_.starts_with("end ")) {
            // A whole closing line without its line feed, which a transfer may drop; a killed
            // recording's unfinished one is ignored below.
            // A closing line that fails changes nothing.
            ++lineNumber_;
            if (takeLine(pending_)) {
                --lineNumber_;
            }
        }
        if (closed_) {
            replay_.lastLine = lineNumber_;
            // Moves the replay out, so nothing can be read from this reader afterwards.
            return std::move(replay_);
        }
        // No closing line: the file was cut short.
        if (lineNumber_ == 0) {
            if (pending_.empty()) {
                return ReplayFileError{1, "the file is empty, not a Passage Racer replay"};
            }
            return ReplayFileError{1, "the file is cut short within its first line"};
        }
        // The start line has to be complete; from there on, a file cut short is still a replay.
        if (lineNumber_ < 2) {
            return ReplayFileError{2, "the file is cut short before its start line"};
        }
        // An unfinished last line is left out, and the total and final digest stay empty, which
        // tells the caller that the file was cut short.
        replay_.lastLine = lineNumber_;
        return std::move(replay_);
    }

    // Adds to what `into` holds and leaves its header fields and totals alone; those come with
    // finish or from the accessors.
    void takeRead(Replay& into) {
        for (ReplayCheckpoint& checkpoint : replay_.checkpoints) {
            into.checkpoints.push_back(checkpoint);
        }
        into.inputs.insert(into.inputs.end(), replay_.inputs.begin(), replay_.inputs.end());
        into.digests.insert(into.digests.end(), replay_.digests.begin(), replay_.digests.end());
        // Counted before the digests are cleared: after 500 were taken, the next checkpoint's
        // firstDigest is 500 although the list is empty again.
        digestsTaken_ += replay_.digests.size();
        replay_.inputs.clear();
        replay_.checkpoints.clear();
        replay_.digests.clear();
    }

    [[nodiscard]] std::uint32_t startTimeOfDayMs() const { return replay_.startTimeOfDayMs; }
    [[nodiscard]] int version() const { return replay_.version; }
    [[nodiscard]] int linesRead() const { return lineNumber_; }

  private:
    [[nodiscard]] ReplayFileError notAReplay() const {
        return {1, "not a Passage Racer replay (it does not begin with \"" +
                       std::string(kReplayHeader) + "\")"};
    }

    [[nodiscard]] ReplayFileError tooLong() const {
        // So long a first line cannot be the header, whatever it begins with.
        if (lineNumber_ == 0) {
            return notAReplay();
        }
        // The line was never completed and so not counted, hence the one added.
        return {lineNumber_ + 1, "the line is longer than any line of a replay (more than " +
                                     std::to_string(kLongestReplayLine) +
                                     " bytes): the file is no replay or was damaged"};
    }

    std::optional<ReplayFileError> error(std::string what) const {
        return ReplayFileError{lineNumber_, std::move(what)};
    }

    std::optional<ReplayFileError> takeLine(std::string_view line) {
        if (line.ends_with('\r')) {
            // A true header with a changed line end passes this test and gets the message below,
            // which says what happened to the file.
            if (lineNumber_ == 1 && !couldBeHeader(line)) {
                return notAReplay();
            }
            return error(
                "the line ends with a carriage return: the file's line ends were changed, e.g. by "
                "a Windows editor or a mail program");
        }
        std::optional<ReplayFileError> wrong;
        bool checksumLine = false;
        if (lineNumber_ == 1) {
            wrong = takeHeader(line);
        } else if (lineNumber_ == 2) {
            wrong = takeStart(line);
        } else {
            Fields fields(line);
            const std::string_view kind = fields.next().value_or("");
            checksumLine = kind == "s";
            wrong = takeBody(kind, fields, line);
        }
        if (wrong) {
            return wrong;
        }
        // A checksum line belongs to no block: it ends one and the next begins empty. The header
        // and the start line count in the first block.
        if (checksumLine) {
            blockCrc_ = 0;
            blockLines_ = 0;
        } else {
            // The checksum covers the line feed too, which `line` lacks. Carrying the value from
            // call to call gives the same sum as one pass over the whole text.
            blockCrc_ = crc32(line, blockCrc_);
            blockCrc_ = crc32("\n", blockCrc_);
            blockLines_ += 1;
        }
        return std::nullopt;
    }

    std::optional<ReplayFileError> takeBody(std::string_view kind, Fields& fields,
                                            std::string_view line) {
        if (kind == "s") {
            return takeChecksum(fields);
        }
        // A full block admits only a checksum line, so even the closing line must wait for one. It
        // then closes a block of no lines, whose checksum is "00000000".
        if (blockLines_ == kLinesPerChecksum) {
            return error("a checksum line belongs here, after " +
                         std::to_string(kLinesPerChecksum) + " lines");
        }
        if (kind == "p") {
            return takeCheckpoint(fields);
        }
        if (kind == "end") {
            return takeEnd(fields);
        }
        for (const LineKind& input : kInputLines) {
            if (kind == input.name) {
                return takeInput(*input.input, fields);
            }
        }
        return error("unknown line " + quoteStart(line));
    }

    std::optional<ReplayFileError> takeHeader(std::string_view line) {
        // The second substr runs only if the first matched, so the line is long enough for its
        // position; the space it finds makes the one below valid too.
        if (line.substr(0, kReplayHeader.size()) != kReplayHeader ||
            line.substr(kReplayHeader.size(), 1) != " ") {
            return notAReplay();
        }
        const std::string_view version = line.substr(kReplayHeader.size() + 1);
        const auto number = decimal(version, std::numeric_limits<std::uint32_t>::max());
        if (!number || *number == 0) {
            return error("the format version " + quoteStart(version) + " is not a number");
        }
        // Versions from 1 up to this program's own are read; takeEnd allows for what the older
        // ones lack.
        if (*number > static_cast<std::uint64_t>(kReplayVersion)) {
            return error("format version " + std::to_string(*number) +
                         " is newer than this program reads (" + std::to_string(kReplayVersion) +
                         ")");
        }
        replay_.version = static_cast<int>(*number);
        return std::nullopt;
    }

    std::optional<ReplayFileError> takeStart(std::string_view line) {
        Fields fields(line);
        const bool named = fields.next() == "start";
        // A missing field becomes an empty text, which decimal refuses. The time runs from 0 to
        // one millisecond before midnight.
        const auto ms = decimal(fields.next().value_or(""), kMillisecondsPerDay - 1);
        if (!named || !ms || !fields.atEnd()) {
            return error("the start line must be \"start\" and the time of day in milliseconds");
        }
        replay_.startTimeOfDayMs = static_cast<std::uint32_t>(*ms);
        return std::nullopt;
    }

    std::optional<ReplayFileError> takeInput(InputKind kind, Fields& fields) {
        const auto calls = decimal(fields.next().value_or(""), kMostCallsBetweenLines);
        const auto ms =
            decimal(fields.next().value_or(""), std::numeric_limits<std::uint32_t>::max());
        // A count of 0 is refused, so each input comes at a later call than the one before; the
        // time may stay the same.
        if (!calls || *calls == 0 || !ms) {
            return error("an input line needs a call count of 1 to " +
                         std::to_string(kMostCallsBetweenLines) + " and milliseconds");
        }
        ReplayInput input;
        // The line holds the difference: a count of 3 after an input at call 40 means call 43.
        input.call = lastCall_ + *calls;
        input.kind = kind;
        input.ms = lastMs_ + *ms;
        input.line = lineNumber_;
        if (kind == InputKind::Key) {
            const auto key = unescapeKey(fields.next().value_or(""));
            // A key is one byte, or a NUL and a second byte: "\x00H" decodes to two bytes and
            // passes here, while "ab" does not.
            const bool pcKey = key && (key->size() == 1 || (key->size() == 2 && (*key)[0] == '\0'));
            if (!pcKey) {
                return error(
                    "the key must be one character, or NUL and a scan code, written as "
                    "the format says");
            }
            if (!isQueuedKey(*key)) {
                return error("the key " + escapeKey(*key) + " is one that no keyboard gives");
            }
            input.keyLength = static_cast<std::uint8_t>(key->size());
            key->copy(input.key.data(), key->size());
        }
        if (!fields.atEnd()) {
            return error("the line has more fields than its kind");
        }
        // The next line counts from this input, so these move on only once the whole line has been
        // accepted.
        lastCall_ = input.call;
        lastMs_ = input.ms;
        replay_.inputs.push_back(input);
        return std::nullopt;
    }

    std::optional<ReplayFileError> takeCheckpoint(Fields& fields) {
        const auto pass =
            decimal(fields.next().value_or(""), std::numeric_limits<std::uint64_t>::max());
        const std::string_view digests = fields.next().value_or("");
        if (!pass || digests.empty() || digests.size() % 2 != 0 || !fields.atEnd()) {
            return error("a checkpoint needs a pass number and two hex digits per phase");
        }
        // Passes run from 0 without a gap or a repeat. They are counted apart from the list, which
        // takeRead empties.
        const std::uint64_t expected = checkpointsRead_;
        if (*pass != expected) {
            return error("checkpoint of pass " + std::to_string(*pass) + " where pass " +
                         std::to_string(expected) + " belongs");
        }
        // The start is fixed before this line's digests are added: with 500 taken and 8 still held
        // it is 508. "0a1b2c" then adds three digests, the first of them 10.
        ReplayCheckpoint checkpoint{*pass, digestsTaken_ + replay_.digests.size(),
                                    digests.size() / 2, lineNumber_};
        for (std::size_t i = 0; i < digests.size(); i += 2) {
            const int high = hexValue(digests[i]);
            const int low = hexValue(digests[i + 1]);
            if (high < 0 || low < 0) {
                return error("a checkpoint's digests are lowercase hex digits");
            }
            replay_.digests.push_back(static_cast<std::uint8_t>(high * 16 + low));
        }
        replay_.checkpoints.push_back(checkpoint);
        ++checkpointsRead_;
        return std::nullopt;
    }

    // Checks the lines since the previous checksum line (or the file's start) against `field`.
    std::optional<ReplayFileError> checkBlock(std::string_view field) {
        const auto sum = checksumField(field);
        if (!sum) {
            return error("a checksum is eight lowercase hex digits");
        }
        if (blockCrc_ != *sum) {
            return error("the checksum does not match lines " +
                         std::to_string(lineNumber_ - blockLines_) + " to " +
                         std::to_string(lineNumber_ - 1) +
                         ": the file was changed after it was written");
        }
        return std::nullopt;
    }

    std::optional<ReplayFileError> takeChecksum(Fields& fields) {
        // Stands only after a full block; a shorter block at the file's end is checked by the
        // closing line.
        if (blockLines_ != kLinesPerChecksum) {
            return error("a checksum line out of place");
        }
        const std::string_view field = fields.next().value_or("");
        if (!fields.atEnd()) {
            return error("the line has more fields than its kind");
        }
        return checkBlock(field);
    }

    std::optional<ReplayFileError> takeEnd(Fields& fields) {
        const auto total =
            decimal(fields.next().value_or(""), std::numeric_limits<std::uint64_t>::max());
        // Files of earlier versions have no final digest, so there the checksum follows the count
        // directly.
        const bool withDigest = replay_.version >= kFinalDigestVersion;
        std::optional<std::uint64_t> finalDigest;
        if (withDigest) {
            finalDigest = hexField(fields.next().value_or(""), 16);
        }
        const std::string_view sum = fields.next().value_or("");
        if (withDigest && (!total || !finalDigest || !fields.atEnd())) {
            return error(
                "the closing line must be \"end\", the count of calls, the final digest (16 hex "
                "digits) and a checksum");
        }
        if (!total || !fields.atEnd()) {
            return error("the closing line must be \"end\", the count of calls and a checksum");
        }
        // The first test keeps the subtraction from wrapping: with the last input at call 40, a
        // total of 39 is refused by it.
        if (*total < lastCall_ || *total - lastCall_ > kMostCallsBetweenLines) {
            return error("the count of calls " + std::to_string(*total) +
                         " does not fit the file's last input at call " +
                         std::to_string(lastCall_));
        }
        // takeLine adds a line to the checksum only after it was accepted, so this compares the
        // lines before the closing line, not the line itself.
        if (auto wrong = checkBlock(sum)) {
            return wrong;
        }
        // Set only after every check, because finish() may try an unfinished closing line and, if
        // it fails, return the replay as one cut short.
        replay_.totalCalls = *total;
        replay_.finalDigest = finalDigest;
        closed_ = true;
        return std::nullopt;
    }

    // The unfinished line so far.
    std::string pending_;
    // The complete lines so far, and within takeLine the number of the line being taken.
    int lineNumber_ = 0;
    // Lines since the last checksum line, and their checksum.
    int blockLines_ = 0;
    std::uint32_t blockCrc_ = 0;
    // The call and time of the last input accepted, as sums from the file's start.
    std::uint64_t lastCall_ = 0;
    std::uint64_t lastMs_ = 0;
    bool closed_ = false;
    std::optional<ReplayFileError> failed_;
    // Moved out by takeRead, and read in all.
    std::size_t digestsTaken_ = 0;
    std::uint64_t checkpointsRead_ = 0;
    Replay replay_;
};

ReplayReader::ReplayReader() : lines_(std::make_unique<Lines>()) {}

// Defined here, where Lines is a complete type, as its unique_ptr needs to delete it.
ReplayReader::~ReplayReader() = default;

std::optional<ReplayFileError> ReplayReader::feed(std::string_view bytes) {
    return lines_->feed(bytes);
}

std::variant<Replay, ReplayFileError> ReplayReader::finish() {
    return lines_->finish();
}

void ReplayReader::takeRead(Replay& into) {
    lines_->takeRead(into);
}

std::uint32_t ReplayReader::startTimeOfDayMs() const {
    return lines_->startTimeOfDayMs();
}

int ReplayReader::version() const {
    return lines_->version();
}

int ReplayReader::linesRead() const {
    return lines_->linesRead();
}

std::string_view inputLineName(InputKind kind) {
    // A value outside the table makes at() throw rather than read past its end.
    return kInputLines.at(static_cast<std::size_t>(kind)).name;
}

std::uint32_t crc32(std::string_view bytes, std::uint32_t crc) {
    // Undoes the inversion that ended the call before, so that crc32("b", crc32("a", 0)) equals
    // crc32("ab", 0). No bytes at all give `crc` back.
    crc = ~crc;
    for (const char c : bytes) {
        crc = kCrcTable[(crc ^ static_cast<unsigned char>(c)) & 0xFFu] ^ (crc >> 8);
    }
    return ~crc;
}

void appendHexByte(std::string& out, std::uint8_t byte) {
    out += kHexDigits[byte >> 4];
    out += kHexDigits[byte & 15];
}

std::string checksumText(std::uint32_t crc) {
    std::string text;
    // Highest byte first and with its leading zeros, so that 0x1F becomes "0000001f", the eight
    // digits checksumField asks for.
    for (int shift = 24; shift >= 0; shift -= 8) {
        appendHexByte(text, static_cast<std::uint8_t>(crc >> shift));
    }
    return text;
}

std::string finalDigestText(std::uint64_t digest) {
    // The upper half comes first, which makes the 16 digits that hexField reads back from the
    // closing line.
    return checksumText(static_cast<std::uint32_t>(digest >> 32)) +
           checksumText(static_cast<std::uint32_t>(digest));
}

std::string escapeKey(std::string_view key) {
    std::string out;
    for (const char c : key) {
        const auto byte = static_cast<unsigned char>(c);
        if (writtenAsItself(byte)) {
            out += c;
        } else {
            // A space becomes "\x20", which keeps it from ending the field, and a backslash
            // "\x5c", so that unescapeKey can tell it from an escape.
            out += "\\x";
            appendHexByte(out, byte);
        }
    }
    return out;
}

std::variant<Replay, ReplayFileError> parseReplay(std::string_view text) {
    // The whole text is one feed and nothing is taken in between, so each firstDigest is an index
    // into the returned replay's own digests.
    ReplayReader reader;
    if (auto error = reader.feed(text)) {
        return std::move(*error);
    }
    return reader.finish();
}

}  // namespace racer
