/*
 * Builds each line whole, newline included, and passes it to append, which adds it to the text and
 * runs it into the block's checksum. Version, line count and checksum carry over from call to
 * call, so one writer serves one recording, with begin first and close last.
 */
#include "replay/format/ReplayWriter.h"

namespace racer {

void ReplayWriter::begin(std::string& out, std::uint32_t startTimeOfDayMs) {
    append(out, std::string(kReplayHeader) + " " + std::to_string(version_) + "\n");
    append(out, "start " + std::to_string(startTimeOfDayMs) + "\n");
}

void ReplayWriter::input(std::string& out, InputKind kind, std::uint64_t calls, std::uint32_t ms,
                         std::string_view key) {
    std::string line(inputLineName(kind));
    line += ' ';
    line += std::to_string(calls);
    line += ' ';
    line += std::to_string(ms);
    if (kind == InputKind::Key) {
        line += ' ';
        line += escapeKey(key);
    }
    line += '\n';
    append(out, line);
}

void ReplayWriter::checkpoint(std::string& out, std::uint64_t pass,
                              const std::vector<std::uint8_t>& digests) {
    std::string line = "p " + std::to_string(pass) + " ";
    for (const std::uint8_t d : digests) {
        appendHexByte(line, d);
    }
    append(out, line + "\n");
}

void ReplayWriter::close(std::string& out, std::uint64_t calls, std::uint64_t finalDigest) {
    // Added without append, so the closing line is part of no checksum. The one it carries covers
    // the lines since the last checksum line, and is the text of 0 when that line came just
    // before.
    out += "end " + std::to_string(calls) + " " +
           (version_ >= kFinalDigestVersion ? finalDigestText(finalDigest) + " " : "") +
           checksumText(blockCrc_) + "\n";
}

void ReplayWriter::append(std::string& out, std::string_view line) {
    out += line;
    blockCrc_ = crc32(line, blockCrc_);
    if (++linesInBlock_ == kLinesPerChecksum) {
        out += "s " + checksumText(blockCrc_) + "\n";
        blockCrc_ = 0;
        linesInBlock_ = 0;
    }
}

}  // namespace racer
