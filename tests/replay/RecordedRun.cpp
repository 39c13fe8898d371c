/*
 * Records scripted games as replay text, then edits that text so tests can build replays with
 * chosen differences. recordScripted drives the game loop through a recorder into a memory sink.
 * The editing helpers address lines by 1-based number: findLine yields a number, and lineAt,
 * replaceLine and editField use it. replaceLine and editField leave the checksums as they were, so
 * an edit meant to get past them goes through resum last, as lastKeyBecomes does.
 */
#include "tests/replay/RecordedRun.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <variant>

#include "game/GameLoop.h"
#include "replay/format/ReplayFormat.h"
#include "replay/format/ReplaySink.h"
#include "replay/recording/ReplayRecorder.h"
#include "tests/support/SourceTree.h"

namespace racer::testing {

RecordedRun recordScripted(const std::function<void(ScriptedPlatform&)>& script,
                           std::uint32_t timeOfDayMs, std::uint32_t msPerPoll, int version) {
    ScriptedPlatform platform(timeOfDayMs);
    platform.setMillisecondsPerPoll(msPerPoll);
    script(platform);
    platform.endRunWhenScriptEnds();
    MemorySink sink;
    ReplayRecorder recorder(platform, sink, version);
    // Declared outside the try block, so the state the game had reached survives the exception
    // that ends the script.
    RecordedRun run;
    try {
        runGame(run.state, recorder,
                [&recorder](GamePhase ran, GamePhase next, const GameState& s) {
                    recorder.afterPhase(ran, next, s);
                });
    } catch (const ScriptedPlatform::ScriptEnded&) {
        // The script is used up: the recording ends here.
    }
    static_cast<void>(recorder.finish());
    run.text = sink.text();
    platform.frame().snapshot(run.frame);
    return run;
}

std::string resum(std::string_view text) {
    std::string out;
    std::uint32_t crc = 0;
    int lines = 0;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        // A last line without a line feed is taken whole, which empties the text and ends the
        // loop.
        const std::string_view line = text.substr(0, end == std::string_view::npos ? end : end + 1);
        text.remove_prefix(line.size());
        if (line.starts_with("s ")) {
            // Placed again below: lines taken out or added move them.
            continue;
        }
        // The closing checksum covers the lines since the last checksum line, not the closing line
        // itself. Only the text after the last space is replaced.
        if (line.starts_with("end ")) {
            const std::size_t lastSpace = line.rfind(' ');
            out += std::string(line.substr(0, lastSpace + 1)) + checksumText(crc) + "\n";
            continue;
        }
        out += line;
        crc = crc32(line, crc);
        if (++lines == kLinesPerChecksum) {
            out += "s " + checksumText(crc) + "\n";
            crc = 0;
            lines = 0;
        }
    }
    return out;
}

std::string_view lineAt(std::string_view text, int number) {
    for (int i = 1; i < number; ++i) {
        text.remove_prefix(text.find('\n') + 1);
    }
    return text.substr(0, text.find('\n'));
}

// The line's own line feed is kept, so an empty replacement leaves an empty line. The line must
// exist and end in a line feed.
std::string replaceLine(std::string_view text, int number, std::string_view line) {
    std::size_t start = 0;
    for (int i = 1; i < number; ++i) {
        start = text.find('\n', start) + 1;
    }
    const std::size_t end = text.find('\n', start);
    return std::string(text.substr(0, start)) + std::string(line) + std::string(text.substr(end));
}

int findLine(std::string_view text, std::string_view start, int nth) {
    int number = 1;
    while (!text.empty()) {
        // nth drops only on a match: with nth 2, two matches are passed over and the third is
        // returned.
        if (text.starts_with(start) && nth-- == 0) {
            return number;
        }
        const std::size_t end = text.find('\n');
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
        ++number;
    }
    return 0;
}

std::string editField(std::string_view text, int number,
                      const std::function<std::string(const std::string&)>& change, int field) {
    std::string line(lineAt(text, number));
    std::size_t start = 0;
    for (int i = 0; i < field; ++i) {
        start = line.find(' ', start) + 1;
    }
    // The last field has no space after it, so its end is the line's end: field 3 of "k 1 0 6"
    // starts at 6 and ends at 7.
    const std::size_t end = std::min(line.find(' ', start), line.size());
    line.replace(start, end - start, change(line.substr(start, end - start)));
    return replaceLine(text, number, line);
}

std::string lastKeyBecomes(std::string_view text, std::string_view key) {
    int last = 0;
    for (int n = 0; findLine(text, "k ", n) != 0; ++n) {
        last = findLine(text, "k ", n);
    }
    return resum(editField(
        text, last, [key](const std::string&) { return std::string(key); }, 3));
}

Replay committedRun(const std::string& file) {
    // Binary mode hands the line ends to the parser unchanged.
    std::ifstream in(testing::testRunsDir() + "/" + file, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    auto parsed = parseReplay(text.str());
    if (auto* error = std::get_if<ReplayFileError>(&parsed)) {
        // This failure doesn't stop the test: the caller goes on with an empty replay.
        ADD_FAILURE() << file << ": line " << error->line << ": " << error->what;
        return {};
    }
    return std::get<Replay>(std::move(parsed));
}

}  // namespace racer::testing
