/*
 * Pulls a recording in chunks from a read callback and holds parsed inputs, checkpoints and digest
 * bytes until they are used. Each lookup reads just far enough to answer, through readMore, which
 * feeds the reader and hands what it parsed to take. Once ended_ is set, by the end of the data or
 * an error, nothing more is read and lookups answer from what is still queued.
 */
#include "replay/engine/ReplayQueue.h"

#include <algorithm>
#include <utility>

namespace racer {

ReplayQueue::ReplayQueue(ReadMore read)
    : reader_(std::make_unique<ReplayReader>()), read_(std::move(read)) {
    // The start line comes second: the clock needs it before the run's first call.
    while (reader_->linesRead() < 2 && readMore()) {
    }
    startTimeOfDayMs_ = reader_->startTimeOfDayMs();
    version_ = reader_->version();
}

void ReplayQueue::take(Replay& read) {
    inputs_.insert(inputs_.end(), read.inputs.begin(), read.inputs.end());
    checkpoints_.insert(checkpoints_.end(), read.checkpoints.begin(), read.checkpoints.end());
    digests_.insert(digests_.end(), read.digests.begin(), read.digests.end());
    if (!read.inputs.empty()) {
        lastLine_ = std::max(lastLine_, read.inputs.back().line);
    }
    if (!read.checkpoints.empty()) {
        lastLine_ = std::max(lastLine_, read.checkpoints.back().line);
    }
    // Bounds the memory a file can claim: lookups read on until they find what they seek, so a
    // file without checkpoints would otherwise be queued whole.
    if (inputs_.size() > kMostAhead || checkpoints_.size() > kMostAhead) {
        error_ = ReplayFileError{
            lastLine_, "more than " + std::to_string(kMostAhead) +
                           " inputs or checkpoints lie between a pass's first line and its "
                           "checkpoint, more than any run writes"};
        ended_ = true;
    }
}

bool ReplayQueue::readMore() {
    if (ended_) {
        return false;
    }
    const std::string_view bytes = read_();
    Replay read;
    // An empty chunk means the end of the data; only then can the reader give the closing totals
    // and its last entries.
    if (bytes.empty()) {
        ended_ = true;
        auto whole = reader_->finish();
        if (auto* error = std::get_if<ReplayFileError>(&whole)) {
            error_ = std::move(*error);
            return false;
        }
        Replay& rest = std::get<Replay>(whole);
        totalCalls_ = rest.totalCalls;
        finalDigest_ = rest.finalDigest;
        take(rest);
        lastLine_ = rest.lastLine;
        return false;
    }
    if (auto error = reader_->feed(bytes)) {
        error_ = std::move(error);
        ended_ = true;
        return false;
    }
    reader_->takeRead(read);
    lastLine_ = reader_->linesRead();
    take(read);
    // False if take has just hit the limit, so that the callers' loops stop.
    return !ended_;
}

const ReplayInput* ReplayQueue::nextInput() {
    while (inputs_.empty() && readMore()) {
    }
    return inputs_.empty() ? nullptr : &inputs_.front();
}

// Needs a queued input, so call it after nextInput returned one; that pointer is dead afterwards.
void ReplayQueue::popInput() {
    inputs_.pop_front();
}

std::optional<ReplayCheckpoint> ReplayQueue::checkpoint(std::uint64_t pass) {
    while ((checkpoints_.empty() || checkpoints_.back().pass < pass) && readMore()) {
    }
    if (checkpoints_.empty() || pass < checkpoints_.front().pass ||
        pass > checkpoints_.back().pass) {
        return std::nullopt;
    }
    // Indexing by difference relies on queued passes being consecutive: with 5 to 8 queued, pass 7
    // is at index 2.
    return checkpoints_[static_cast<std::size_t>(pass - checkpoints_.front().pass)];
}

std::uint8_t ReplayQueue::digest(const ReplayCheckpoint& checkpoint, std::size_t phase) const {
    // firstDigest counts from the recording's start, digestBase_ the digests already dropped: 40 -
    // 36 + 2 reads index 6.
    return digests_[checkpoint.firstDigest - digestBase_ + phase];
}

bool ReplayQueue::keyBefore(int line) {
    // Every line before the last one read is here already.
    while (lastLine_ < line && readMore()) {
    }
    // Keys already popped no longer count.
    return std::any_of(inputs_.begin(), inputs_.end(), [line](const ReplayInput& input) {
        return input.line < line && input.kind == InputKind::Key;
    });
}

void ReplayQueue::dropCheckpointsBefore(std::uint64_t pass) {
    while (!checkpoints_.empty() && checkpoints_.front().pass < pass) {
        const ReplayCheckpoint& gone = checkpoints_.front();
        // Taken before the pop, which destroys what `gone` refers to.
        const std::size_t end = gone.firstDigest + gone.digestCount;
        digests_.erase(digests_.begin(),
                       digests_.begin() + static_cast<std::ptrdiff_t>(end - digestBase_));
        digestBase_ = end;
        checkpoints_.pop_front();
    }
}

}  // namespace racer
