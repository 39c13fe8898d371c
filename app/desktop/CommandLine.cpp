#include "app/desktop/CommandLine.h"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/shared/KeyGuide.h"

namespace racer {

namespace {

struct GameOption {
    std::string_view name;
    ProgramOptions::Mode mode;
};

constexpr std::array<GameOption, 3> kFileOptions{{
    {"--record", ProgramOptions::Mode::Record},
    {"--replay", ProgramOptions::Mode::Replay},
    {"--verify", ProgramOptions::Mode::Verify},
}};

// The window toolkit's standard options, and whether each takes a value.
struct WindowOption {
    std::string_view name;
    bool takesValue;
};

constexpr std::array<WindowOption, 7> kWindowOptions{{
    {"-display", true},
    {"-geometry", true},
    {"-direct", false},
    {"-indirect", false},
    {"-iconic", false},
    {"-gldebug", false},
    {"-sync", false},
}};

// The option of `table` named `name`, if any.
template <typename Option, std::size_t N>
const Option* findOption(const std::array<Option, N>& table, std::string_view name) {
    const auto found = std::find_if(table.begin(), table.end(),
                                    [name](const Option& option) { return option.name == name; });
    return found == table.end() ? nullptr : &*found;
}

}  // namespace

CommandLine parseCommandLine(std::span<const std::string_view> arguments) {
    ProgramOptions options;
    std::optional<std::string_view> modeOption;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--help") {
            return ShowHelp{};
        }
        if (argument == "--version") {
            return ShowVersion{};
        }
        if (argument == "--overwrite") {
            options.overwrite = true;
            continue;
        }
        const std::string_view name = argument.substr(0, argument.find('='));
        if (const GameOption* option = findOption(kFileOptions, name)) {
            if (modeOption) {
                return UsageError{std::string(option->name) + " cannot be given with " +
                                  std::string(*modeOption)};
            }
            std::string_view file;
            if (name.size() < argument.size()) {
                file = argument.substr(name.size() + 1);
            } else if (i + 1 < arguments.size()) {
                file = arguments[++i];
            }
            if (file.empty()) {
                return UsageError{std::string(option->name) + " needs a file name"};
            }
            modeOption = option->name;
            options.mode = option->mode;
            options.file = std::string(file);
            continue;
        }
        if (const WindowOption* option = findOption(kWindowOptions, argument)) {
            options.windowOptions.emplace_back(argument);
            if (option->takesValue) {
                if (i + 1 >= arguments.size()) {
                    return UsageError{std::string(argument) + " needs a value"};
                }
                options.windowOptions.emplace_back(arguments[++i]);
            }
            continue;
        }
        if (argument.starts_with("-")) {
            return UsageError{"unknown option " + std::string(argument)};
        }
        return UsageError{"unexpected argument " + std::string(argument)};
    }
    if (options.overwrite && options.mode != ProgramOptions::Mode::Record) {
        return UsageError{"--overwrite goes with --record"};
    }
    return options;
}

std::string usageText() {
    return R"(Usage: passage-racer [--record FILE [--overwrite] | --replay FILE | --verify FILE]
                     [WINDOW-SYSTEM-OPTION...]
A side-view car race through a walled passage.

Options:
  --record FILE   play as usual and record the run into FILE as a replay; a
                  FILE that exists is refused, and another program recording
                  into FILE too is refused
  --overwrite     with --record: replace FILE if it exists
  --replay FILE   show the run recorded in FILE in the window, at its recorded
                  pace; the keys of the game do not change it
  --verify FILE   replay FILE without a display, as fast as possible, and check
                  it against its recording; exits 0 only if all of it matched
  --help          print this help and exit
  --version       print the version and exit

Window system options (the FreeGLUT toolkit's):
  -display DISPLAY   the X display to use instead of $DISPLAY
  -geometry WxH+X+Y  the size and place of the window
  -direct, -indirect direct or indirect rendering
  -iconic, -gldebug, -sync

Keys:
)" + keyGuideUsage();
}

std::string versionText() {
    return "passage-racer " RACER_VERSION;
}

}  // namespace racer
