/*
 * Checks a refusal message against the table in the format's note, so that the note and the
 * program cannot drift apart unnoticed. The table's quoted messages are turned into regular
 * expressions once, on the first question, and each line asked about is tried against them all.
 */
#include "tests/replay/FormatNote.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <regex>
#include <sstream>
#include <vector>

#include "tests/support/SourceTree.h"

namespace racer::testing {

namespace {

// The lines of the format note's table of refusals, as patterns: FILE for any name, a capital
// letter alone for any number or name, "..." for any words.
std::vector<std::regex> noteRefusals() {
    std::ifstream in(sourcePath("docs/replay-format.md"), std::ios::binary);
    std::ostringstream read;
    read << in.rdbuf();
    const std::string note = read.str();
    const std::size_t from = note.find("| The file | What the program says |");
    // The table runs to the first blank line. If its heading is missing, `from` is npos and substr
    // throws std::out_of_range.
    const std::string table = note.substr(from, note.find("\n\n", from) - from);
    std::vector<std::regex> patterns;
    const std::regex quoted("`([^`]+)`");
    for (auto it = std::sregex_iterator(table.begin(), table.end(), quoted);
         it != std::sregex_iterator(); ++it) {
        const std::string text = (*it)[1];
        if (text.find("FILE") == std::string::npos) {
            continue;
        }
        // For example, "FILE: line N: ..." becomes ".+\: line \S+\: .*".
        std::string pattern;
        for (std::size_t i = 0; i < text.size(); ++i) {
            const bool wordStart = i == 0 || !std::isalnum(static_cast<unsigned char>(text[i - 1]));
            const bool lone =
                text[i] >= 'A' && text[i] <= 'Z' && wordStart &&
                (i + 1 == text.size() || !std::isalnum(static_cast<unsigned char>(text[i + 1])));
            if (text.compare(i, 4, "FILE") == 0) {
                pattern += ".+";
                i += 3;
            } else if (text.compare(i, 3, "...") == 0) {
                pattern += ".*";
                i += 2;
            } else if (lone) {
                pattern += "\\S+";
            } else if (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == ' ') {
                pattern += text[i];
            } else {
                // Only punctuation is escaped, since a backslash before a letter or digit could
                // give it a special meaning.
                pattern += std::string("\\") + text[i];
            }
        }
        patterns.emplace_back(pattern);
    }
    return patterns;
}

}  // namespace

bool theNoteTells(const std::string& line) {
    static const std::vector<std::regex> patterns = noteRefusals();
    // regex_match must cover the whole line, so extra words before or after a known message count
    // as no match.
    return std::any_of(patterns.begin(), patterns.end(),
                       [&line](const std::regex& p) { return std::regex_match(line, p); });
}

}  // namespace racer::testing
