/*
 * Records one short scripted run and builds from it the list of cases: the recording as it is,
 * altered copies of it, and the same run in version 1. Each is paired with words that the replay's
 * closing message must contain. Edits find their place by line number and field, and several go
 * through resum afterwards, so that the file is refused for the damage itself and not for a stale
 * checksum.
 */
#include "tests/replay/DamagedFiles.h"

#include <string>

#include "tests/replay/RecordedRun.h"

namespace racer::testing {

namespace {

std::string plus(const std::string& number, long long by) {
    return std::to_string(std::stoll(number) + by);
}

// The field and the step are applied to the closing line only, and a negative step lowers the
// count.
std::string changedEnd(std::string_view text, int field, long long by) {
    return resum(editField(
        text, findLine(text, "end "), [by](const std::string& n) { return plus(n, by); }, field));
}

// Lines count from 1, and copying stops with the closing line, so passing that line's own number
// leaves a file without one.
std::string withoutLine(std::string_view text, int number) {
    std::string out;
    for (int line = 1; line <= findLine(text, "end "); ++line) {
        if (line != number) {
            out += std::string(lineAt(text, line)) + "\n";
        }
    }
    return out;
}

// The last line that starts with `start`.
int lastLine(std::string_view text, std::string_view start) {
    // findLine counts matches from 0 and gives 0 when there are no more, so the result is also 0
    // when no line starts with `start`.
    int last = 0;
    for (int n = 0; findLine(text, start, n) != 0; ++n) {
        last = findLine(text, start, n);
    }
    return last;
}

constexpr std::string_view kEndDiffers = "differs from the closing line's digest";

std::string recordSound(int version) {
    return recordScripted(
               [](ScriptedPlatform& p) {
                   p.type(" ").emptyPolls(40).type("6").emptyPolls(40);
                   p.type("6").emptyPolls(40).typeAll({"a", "b"});
               },
               10 * 3'600'000, 7, version)
        .text;
}

}  // namespace

// Recorded on the first call and kept for the program's life, so the reference stays valid.
const std::string& soundRecording() {
    static const std::string text = recordSound(kReplayVersion);
    return text;
}

// The names become test names, so each must be unique and made of letters, digits or underscores.
std::vector<DamagedFile> damagedFiles() {
    const std::string& sound = soundRecording();
    std::vector<DamagedFile> files;
    files.push_back({"Sound", sound, "verified 4 passes and 5 keys", true});

    std::string digest = sound;
    const int end = findLine(digest, "end ");
    std::string closing(lineAt(digest, end));
    // The closing line's checksum leaves out its digest: nothing else needs changing.
    const std::size_t last = closing.find(' ', 4) + 16;
    // `last` is the digest's sixteenth digit: in "end 123 " the space is at 7, the digits run from
    // 8 to 23, and 7 + 16 = 23. Swapping 0 and 1 guarantees a different digit that is still
    // hexadecimal.
    closing[last] = closing[last] == '0' ? '1' : '0';
    files.push_back(
        {"FinalDigestChanged", replaceLine(digest, end, closing), std::string(kEndDiffers), false});

    files.push_back({"LastCheckpointRemoved", resum(withoutLine(sound, lastLine(sound, "p "))),
                     "has no checkpoint for its phase", false});

    // Pass 1's checkpoint before the move key that ended the pass.
    const int key = findLine(sound, "k ", 1);
    const int checkpoint = findLine(sound, "p 1 ");
    // Both lines are read from the untouched recording, so the swap needs no temporary copy, and
    // the line numbers hold because the line count stays the same.
    files.push_back({"CheckpointMovedBeforeItsKey",
                     resum(replaceLine(replaceLine(sound, key, lineAt(sound, checkpoint)),
                                       checkpoint, lineAt(sound, key))),
                     "is out of place", false});

    files.push_back(
        {"ClosingCountOneMore", changedEnd(sound, 1, 1), std::string(kEndDiffers), false});
    // One more still reads as a sound file and only the replayed digest tells; one less already
    // contradicts the last input.
    files.push_back({"ClosingCountOneLess", changedEnd(sound, 1, -1),
                     "does not fit the file's last input", false});
    files.push_back(
        {"TrailingKeyChanged", lastKeyBecomes(sound, "c"), std::string(kEndDiffers), false});
    // "a", which "b" overwrote at once, changed nothing the game keeps: only the lines' own
    // place in the digests (version 3) tells.
    files.push_back({"IgnoredKeyChanged",
                     resum(editField(
                         sound, findLine(sound, "k ", 3),
                         [](const std::string&) { return std::string("y"); }, 3)),
                     std::string(kEndDiffers), false});
    files.push_back({"VersionOneWithAnUncheckedEnd", recordSound(1),
                     "2 keys after the last checkpoint are unchecked (a version 1 file)", true});
    // What a killed recording leaves: no closing line.
    files.push_back({"CutShort", withoutLine(sound, end),
                     "the file is cut short (it has no closing line)", false});

    std::string crlf;
    for (const char c : sound) {
        crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    }
    files.push_back({"WindowsLineEnds", crlf, "line ends with a carriage return", false});

    // The doubled backslashes put the escape's eight characters into the file, not two zero bytes.
    files.push_back({"KeyNoKeyboardGives",
                     resum(editField(
                         sound, findLine(sound, "k "),
                         [](const std::string&) { return std::string("\\x00\\x00"); }, 3)),
                     "is one that no keyboard gives", false});
    return files;
}

}  // namespace racer::testing
