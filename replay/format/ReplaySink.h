#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

namespace racer {

// Where a recording goes: a file on the desktop, memory in the page.
class ReplaySink {
  public:
    virtual ~ReplaySink() = default;
    // Appends `bytes` whole; nothing, or why they could not all be written.
    virtual std::optional<std::string> write(std::string_view bytes) = 0;
};

// A file, created when opened: a file that is there is refused unless `overwrite` says to empty
// it, and a symbolic link always is. The sink holds an exclusive lock on the file while it
// lives, and refuses a file another recording holds, so that two recordings never interleave
// in one file. Each write goes straight to the file, so that a process killed between two
// writes leaves every line written before.
class FileSink final : public ReplaySink {
  public:
    enum class Existing : std::uint8_t { Refuse, Overwrite };
    explicit FileSink(const std::string& path, Existing existing = Existing::Refuse);
    ~FileSink() override;
    FileSink(const FileSink&) = delete;
    FileSink& operator=(const FileSink&) = delete;

    // Why the file could not be opened, if it could not.
    [[nodiscard]] const std::optional<std::string>& openError() const { return openError_; }

    std::optional<std::string> write(std::string_view bytes) override;

  private:
    int fd_ = -1;
    std::optional<std::string> openError_;
};

// Memory: the page offers the text for download once the recording is finished. A limit keeps
// a page left open for days from growing without end: beyond it, writing fails, and the text
// ends at its last complete line.
class MemorySink final : public ReplaySink {
  public:
    explicit MemorySink(std::size_t limit = std::numeric_limits<std::size_t>::max())
        : limit_(limit) {}

    std::optional<std::string> write(std::string_view bytes) override {
        if (bytes.size() > limit_ - text_.size()) {
            return "the recording has reached the most a page keeps (" + std::to_string(limit_) +
                   " bytes)";
        }
        text_ += bytes;
        return std::nullopt;
    }
    [[nodiscard]] const std::string& text() const { return text_; }

  private:
    std::size_t limit_;
    std::string text_;
};

}  // namespace racer
