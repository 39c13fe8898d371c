// What the replay file's reader says about files that are not whole replays: the kind of fault
// and its line, never a crash and never a partial replay taken for a whole one.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "replay/engine/ReplayEngine.h"
#include "replay/format/PackedReplay.h"
#include "replay/format/ReplayFile.h"
#include "replay/format/ReplayFormat.h"
#include "tests/replay/FormatNote.h"
#include "tests/replay/RecordedRun.h"

namespace racer {
namespace {

using testing::findLine;
using testing::goldenScript;
using testing::lineAt;
using testing::recordScripted;
using testing::replaceLine;
using testing::resum;
using testing::theNoteTells;

std::string goldenRecording() {
    return recordScripted(goldenScript, testing::kGoldenTimeOfDayMs).text;
}

std::string withoutLine(std::string_view text, int number) {
    std::string out = replaceLine(text, number, "");
    std::size_t start = 0;
    for (int i = 1; i < number; ++i) {
        start = out.find('\n', start) + 1;
    }
    return out.erase(start, 1);
}

// Bytes from a fixed linear congruential generator: the same "random" file every run.
std::string noise(std::size_t size) {
    std::string bytes;
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < size; ++i) {
        state = state * 1'103'515'245u + 12'345u;
        bytes += static_cast<char>(state >> 24);
    }
    return bytes;
}

struct BadFile {
    std::string_view name;
    // Makes the file from a whole recording; returns the line the error must name.
    int (*make)(std::string& text);
    std::string_view what;
};

void PrintTo(const BadFile& b, std::ostream* os) {
    *os << b.name;
}

class ReplayBadFile : public ::testing::TestWithParam<BadFile> {};

TEST_P(ReplayBadFile, IsRefusedWithWhatAndWhere) {
    const BadFile& b = GetParam();
    std::string text = goldenRecording();
    const int line = b.make(text);

    const auto result = parseReplay(text);

    ASSERT_TRUE(std::holds_alternative<ReplayFileError>(result)) << "the file was taken";
    const auto& error = std::get<ReplayFileError>(result);
    EXPECT_EQ(error.line, line) << error.what;
    EXPECT_NE(error.what.find(b.what), std::string::npos) << error.what;
    // The format note's table names every refusal a reader meets.
    const std::string said = replayFaultLine("run.rpl", error);
    EXPECT_TRUE(theNoteTells(said)) << said;
}

INSTANTIATE_TEST_SUITE_P(
    Files, ReplayBadFile,
    ::testing::Values(
        // name, how the file is made (and the line to name), what the error says
        BadFile{"Empty",
                [](std::string& text) {
                    text.clear();
                    return 1;
                },
                "the file is empty"},
        BadFile{"RandomBytes",
                [](std::string& text) {
                    text = noise(4096);
                    return 1;
                },
                "not a Passage Racer replay"},
        BadFile{"SomeOtherText",
                [](std::string& text) {
                    text = "# notes\nstart 0\n";
                    return 1;
                },
                "not a Passage Racer replay"},
        BadFile{"NewerVersion",
                [](std::string& text) {
                    text = replaceLine(text, 1, "passage-racer replay 4");
                    return 1;
                },
                "format version 4 is newer than this program reads (3)"},
        BadFile{"ClosingLineWithoutItsFinalDigest",
                [](std::string& text) {
                    const int line = findLine(text, "end ");
                    std::string end(lineAt(text, line));
                    // "end CALLS DIGEST CRC" less its digest, as version 1 wrote it.
                    const std::size_t digest = end.find(' ', 4);
                    end.erase(digest, end.find(' ', digest + 1) - digest);
                    text = resum(replaceLine(text, line, end));
                    return line;
                },
                "the closing line must be \"end\", the count of calls, the final digest"},
        BadFile{"ChangedByte",
                [](std::string& text) {
                    // A clock reading's milliseconds, 1 becoming 2 or the like: the line still
                    // reads well, only the checksum after it tells.
                    const int line = findLine(text, "c ", 30);
                    std::string changed(lineAt(text, line));
                    changed.back() = changed.back() == '1' ? '2' : '1';
                    text = replaceLine(text, line, changed);
                    return findLine(text, "s ");
                },
                "the checksum does not match lines 1 to 1000"},
        BadFile{"BrokenInputLine",
                [](std::string& text) {
                    const int line = findLine(text, "c ", 3);
                    text = resum(replaceLine(text, line, "c 1x 3"));
                    return line;
                },
                "an input line needs a call count"},
        BadFile{"UnknownLine",
                [](std::string& text) {
                    text = resum(replaceLine(text, 5, "q 1 2"));
                    return 5;
                },
                "unknown line \"q 1 2\""},
        BadFile{"KeySpelledAnotherWay",
                [](std::string& text) {
                    const int line = findLine(text, "k ");
                    std::string key(lineAt(text, line));
                    key.replace(key.rfind(' ') + 1, std::string::npos, "\\x36");
                    text = resum(replaceLine(text, line, key));
                    return line;
                },
                "the key must be one character"},
        BadFile{"CheckpointLeftOut",
                [](std::string& text) {
                    text = resum(withoutLine(text, findLine(text, "p 7 ")));
                    return findLine(text, "p 8 ");
                },
                "checkpoint of pass 8 where pass 7 belongs"},
        BadFile{"ChecksumLineLeftOut",
                [](std::string& text) {
                    const int line = findLine(text, "s ");
                    text = withoutLine(text, line);
                    return line;
                },
                "a checksum line belongs here"},
        BadFile{"TextAfterTheEnd",
                [](std::string& text) {
                    const int end = findLine(text, "end ");
                    text += "p 0 00\n";
                    return end + 1;
                },
                "text follows the closing line"},
        BadFile{"EndBeforeTheLastInput",
                [](std::string& text) {
                    const int line = findLine(text, "end ");
                    text = resum(replaceLine(text, line, "end 5 0000000000000000 00000000"));
                    return line;
                },
                "does not fit the file's last input"},
        BadFile{"WindowsLineEnds",
                [](std::string& text) {
                    std::string crlf;
                    for (const char c : text) {
                        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
                    }
                    text = crlf;
                    return 1;
                },
                "line ends with a carriage return: the file's line ends were changed, e.g. by a "
                "Windows editor or a mail program"},
        BadFile{"OneCarriageReturn",
                [](std::string& text) {
                    const int line = findLine(text, "p 3 ");
                    text = resum(replaceLine(text, line, std::string(lineAt(text, line)) + "\r"));
                    return line;
                },
                "ends with a carriage return"},
        BadFile{"ExtendedKeyNoKeyboardGives",
                [](std::string& text) {
                    const int line = findLine(text, "k ");
                    std::string key(lineAt(text, line));
                    key.replace(key.rfind(' ') + 1, std::string::npos, "\\x00\\x00");
                    text = resum(replaceLine(text, line, key));
                    return line;
                },
                "the key \\x00\\x00 is one that no keyboard gives"},
        BadFile{"LoneNul",
                [](std::string& text) {
                    const int line = findLine(text, "k ", 2);
                    std::string key(lineAt(text, line));
                    key.replace(key.rfind(' ') + 1, std::string::npos, "\\x00");
                    text = resum(replaceLine(text, line, key));
                    return line;
                },
                "is one that no keyboard gives"},
        BadFile{"EndlessZeros",
                [](std::string& text) {
                    text = std::string(kLongestReplayLine + 10, '\0');
                    return 1;
                },
                "not a Passage Racer replay"},
        BadFile{"EndlessLineAfterTheHeader",
                [](std::string& text) {
                    text = std::string(lineAt(text, 1)) + "\n" + std::string(lineAt(text, 2)) +
                           "\n" + std::string(kLongestReplayLine + 1, 'c');
                    return 3;
                },
                "longer than any line of a replay"},
        BadFile{"NoStartLine",
                [](std::string& text) {
                    text = resum(replaceLine(text, 2, "k 1 0 6"));
                    return 2;
                },
                "the start line must be"}),
    [](const auto& test) { return std::string(test.param.name); });

// What a killed recording leaves: everything up to its last complete line replays, and the
// replay says that the file is cut short rather than that it matched.
TEST(ReplayFile, CutShortReplaysUpToItsLastCompleteLineAndSaysSo) {
    const std::string whole = goldenRecording();
    const std::string cut = whole.substr(0, whole.size() / 2);
    const int lastLine = static_cast<int>(std::count(cut.begin(), cut.end(), '\n'));

    const auto result = parseReplay(cut);

    ASSERT_TRUE(std::holds_alternative<Replay>(result)) << std::get<ReplayFileError>(result).what;
    const Replay& replay = std::get<Replay>(result);
    EXPECT_FALSE(replay.totalCalls);
    const ReplayOutcome outcome = verifyReplay(replay);
    EXPECT_EQ(outcome.kind, ReplayOutcome::Kind::CutShort);
    EXPECT_FALSE(outcome.matched());
    EXPECT_EQ(outcome.line, lastLine);
    EXPECT_EQ(outcome.passes, replay.checkpoints.size());
    EXPECT_GT(outcome.passes, 100U);
}

// A file that lost its last line feed in transit is whole all the same; one that stops within
// its closing line was cut short while the line was written.
TEST(ReplayFile, ClosingLineWithoutItsLineFeedCounts) {
    const std::string whole = goldenRecording();
    const auto lost = parseReplay(whole.substr(0, whole.size() - 1));
    ASSERT_TRUE(std::holds_alternative<Replay>(lost)) << std::get<ReplayFileError>(lost).what;
    EXPECT_EQ(describe(verifyReplay(std::get<Replay>(lost))),
              describe(verifyReplay(std::get<Replay>(parseReplay(whole)))));

    const auto unfinished = parseReplay(whole.substr(0, whole.size() - 4));
    ASSERT_TRUE(std::holds_alternative<Replay>(unfinished));
    EXPECT_FALSE(std::get<Replay>(unfinished).totalCalls);
}

// The reader takes a file in pieces of any size, and refuses a file that is no replay at its
// first bytes, however many more would come.
TEST(ReplayFile, ReadsPieceByPieceAndRefusesEarly) {
    const std::string whole = goldenRecording();
    ReplayReader reader;
    for (std::size_t at = 0; at < whole.size(); at += 7) {
        ASSERT_FALSE(reader.feed(std::string_view(whole).substr(at, 7)));
    }
    const auto read = reader.finish();
    ASSERT_TRUE(std::holds_alternative<Replay>(read));
    EXPECT_EQ(std::get<Replay>(read).inputs.size(),
              std::get<Replay>(parseReplay(whole)).inputs.size());

    ReplayReader zeros;
    const auto refused = zeros.feed(std::string(64, '\0'));
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->line, 1);
}

// A replay that reads its file as it goes, a few bytes at a time, plays as one read whole.
TEST(ReplayFile, AReplayReadAsItGoesPlaysAsOneReadWhole) {
    const std::string whole = goldenRecording();
    FramePixels wholeFrame{};
    const ReplayOutcome fromWhole =
        verifyReplay(std::get<Replay>(parseReplay(whole)), {}, &wholeFrame);

    std::size_t at = 0;
    ReplayQueue queue([&whole, &at]() -> std::string_view {
        const std::string_view piece = std::string_view(whole).substr(at, 7);
        at += piece.size();
        return piece;
    });
    FramePixels streamedFrame{};
    const ReplayOutcome streamed = verifyReplay(std::move(queue), {}, &streamedFrame);

    EXPECT_EQ(describe(streamed), describe(fromWhole));
    EXPECT_TRUE(streamedFrame == wholeFrame);
}

// Lines a run would have to hold ahead of it without end: a file that puts more inputs than a
// reader keeps between a pass's start and its checkpoint is refused, not held.
TEST(ReplayFile, AReplayHoldsOnlySoManyLinesAheadOfTheRun) {
    std::string text = "passage-racer replay 1\nstart 0\n";
    // The start-up meets some of them before its checkpoint is looked for.
    constexpr std::size_t kMarks = 2 * ReplayQueue::kMostAhead;
    for (std::size_t i = 0; i < kMarks; ++i) {
        text += "t 1 0\n";
    }
    text = resum(text + "end " + std::to_string(kMarks) + " 00000000\n");
    std::size_t at = 0;
    ReplayQueue queue([&text, &at]() -> std::string_view {
        const std::string_view piece = std::string_view(text).substr(at, 65536);
        at += piece.size();
        return piece;
    });
    const ReplayOutcome outcome = verifyReplay(std::move(queue));
    EXPECT_EQ(outcome.kind, ReplayOutcome::Kind::Unreadable) << describe(outcome);
    EXPECT_NE(describe(outcome).find("more than any run writes"), std::string::npos)
        << describe(outcome);
}

// An input that never ends, every line well-formed and every checksum right (time marks while
// the selection page waits for a key): the replay is refused once a pass has met more inputs
// than any run writes, rather than read on for ever.
TEST(ReplayFile, AnEndlessFileOfWellFormedLinesIsRefused) {
    const std::string mark = "t 1 0\n";
    const auto block = [&mark](std::string first) {
        std::string lines = std::move(first);
        const std::size_t count =
            static_cast<std::size_t>(std::count(lines.begin(), lines.end(), '\n'));
        for (std::size_t i = count; i < static_cast<std::size_t>(kLinesPerChecksum); ++i) {
            lines += mark;
        }
        return lines + "s " + checksumText(crc32(lines)) + "\n";
    };
    const std::string first = block("passage-racer replay 2\nstart 0\n");
    const std::string more = block("");
    std::uint64_t blocks = 0;
    ReplayQueue endless([&]() -> std::string_view { return blocks++ == 0 ? first : more; });
    const ReplayOutcome outcome = verifyReplay(std::move(endless));
    EXPECT_EQ(outcome.kind, ReplayOutcome::Kind::Unreadable) << describe(outcome);
    EXPECT_NE(describe(outcome).find("more than any run writes"), std::string::npos)
        << describe(outcome);
    EXPECT_LE(blocks, kMostInputsInAPass / kLinesPerChecksum + 2);
}

// A replay held for watching gives back every input and checkpoint as read, from any place,
// however its text was cut into pieces; a file that is no replay is refused on the same line.
void expectHoldsAsRead(const PackedReplay& packed, const Replay& read) {
    EXPECT_EQ(packed.version(), read.version);
    EXPECT_EQ(packed.startTimeOfDayMs(), read.startTimeOfDayMs);
    EXPECT_EQ(packed.totalCalls(), read.totalCalls);
    EXPECT_EQ(packed.finalDigest(), read.finalDigest);
    EXPECT_EQ(packed.lastLine(), read.lastLine);
    const auto same = [](const ReplayInput& a, const ReplayInput& b) {
        return a.call == b.call && a.kind == b.kind && a.ms == b.ms && a.keyText() == b.keyText() &&
               a.line == b.line;
    };
    ASSERT_EQ(packed.inputs(), read.inputs.size());
    PackedReplay::Place place = packed.placeOf(0);
    for (const ReplayInput& input : read.inputs) {
        const auto next = packed.next(place);
        ASSERT_TRUE(next && same(*next, input)) << "input on line " << input.line;
    }
    EXPECT_FALSE(packed.next(place));
    // Either side of where the absolute values are kept, and past the end.
    for (std::size_t index :
         {std::size_t{1}, PackedReplay::kInputsPerPlace - 1, PackedReplay::kInputsPerPlace,
          PackedReplay::kInputsPerPlace + 1, read.inputs.size() - 1, read.inputs.size()}) {
        PackedReplay::Place at = packed.placeOf(index);
        const auto next = packed.next(at);
        if (index >= read.inputs.size()) {
            EXPECT_FALSE(next);
        } else {
            EXPECT_TRUE(next && same(*next, read.inputs[index])) << "input " << index;
        }
    }
    ASSERT_EQ(packed.checkpoints(), read.checkpoints.size());
    for (const ReplayCheckpoint& checkpoint : read.checkpoints) {
        const auto held = packed.checkpoint(checkpoint.pass);
        ASSERT_TRUE(held);
        EXPECT_EQ(held->line, checkpoint.line);
        ASSERT_EQ(held->digestCount, checkpoint.digestCount) << "pass " << checkpoint.pass;
        for (std::size_t phase = 0; phase < checkpoint.digestCount; ++phase) {
            EXPECT_EQ(packed.digest(held->firstDigest + phase),
                      read.digests[checkpoint.firstDigest + phase]);
        }
    }
    EXPECT_FALSE(packed.checkpoint(read.checkpoints.size()));
}

TEST(PackedReplay, HoldsEveryInputAndCheckpointAsReadFromAnyPlaceInAnyPieces) {
    const std::string whole = goldenRecording();
    const Replay read = std::get<Replay>(parseReplay(whole));
    ASSERT_GT(read.inputs.size(), PackedReplay::kInputsPerPlace + 1);
    expectHoldsAsRead(std::get<PackedReplay>(packReplay(whole)), read);
    expectHoldsAsRead(PackedReplay(read), read);
    for (const std::size_t piece : {std::size_t{1}, std::size_t{7}, std::size_t{4096}}) {
        ReplayPacker packer;
        for (std::size_t at = 0; at < whole.size(); at += piece) {
            ASSERT_FALSE(packer.feed(std::string_view(whole).substr(at, piece)));
        }
        auto packed = packer.finish();
        ASSERT_TRUE(std::holds_alternative<PackedReplay>(packed));
        expectHoldsAsRead(std::get<PackedReplay>(packed), read);
    }

    // Values far beyond a real run's, and a key of two bytes, come back exactly.
    Replay far = read;
    far.inputs.back().call = UINT64_MAX;
    far.inputs.back().ms = UINT64_MAX - 1;
    far.inputs.front().call = std::uint64_t{1} << 40;
    far.inputs.front().kind = InputKind::Key;
    far.inputs.front().key = {'\0', 'H'};
    far.inputs.front().keyLength = 2;
    expectHoldsAsRead(PackedReplay(far), far);

    std::string broken = whole;
    const int line = findLine(broken, "p 3 ");
    broken = replaceLine(broken, line, "p 3 zz");
    const auto refused = packReplay(broken);
    const auto parsed = parseReplay(broken);
    ASSERT_TRUE(std::holds_alternative<ReplayFileError>(refused));
    EXPECT_EQ(std::get<ReplayFileError>(refused).line, std::get<ReplayFileError>(parsed).line);
    EXPECT_EQ(std::get<ReplayFileError>(refused).what, std::get<ReplayFileError>(parsed).what);
}

// The keys of the game written the one way the reader takes.
TEST(ReplayFile, KeysAreWrittenPrintableOrEscaped) {
    EXPECT_EQ(escapeKey("6"), "6");
    EXPECT_EQ(escapeKey(" "), "\\x20");
    EXPECT_EQ(escapeKey("\\"), "\\x5c");
    EXPECT_EQ(escapeKey(std::string_view("\0H", 2)), "\\x00H");
    EXPECT_EQ(escapeKey("\x1b"), "\\x1b");
}

// The checksum is CRC-32 as zlib computes it, so that other tools can check a file.
TEST(ReplayFile, ChecksumIsZlibsCrc32) {
    EXPECT_EQ(crc32(""), 0U);
    EXPECT_EQ(crc32("123456789"), 0xCBF4'3926U);
    EXPECT_EQ(crc32("6789", crc32("12345")), 0xCBF4'3926U);
}

}  // namespace
}  // namespace racer
