/*
 * Packs a replay's inputs into one run of bytes, each as its differences from the input before,
 * and decodes them again from any place. Data comes in through append, piece by piece, and end_
 * carries the last input's values from one piece to the next, so pieces must come in file order.
 * Reading starts at a place from placeOf and goes on with next, which changes only the caller's
 * place. ReplayPacker joins this to a ReplayReader: each feed moves the lines just read into the
 * pack, and finish adds the rest with the header and the totals.
 */
#include "replay/format/PackedReplay.h"

#include <stdexcept>
#include <utility>

namespace racer {

namespace {

// Seven bits a byte, the lowest first; the top bit says that more follow.
void appendNumber(std::vector<std::uint8_t>& out, std::uint64_t value) {
    while (value >= 0x80) {
        // The cast keeps the low eight bits, of which the top one is set. So 300 (0x12C) gives
        // 0xAC, and the 2 left after the shift is written below as the last byte, 0x02.
        out.push_back(static_cast<std::uint8_t>(value | 0x80));
        value >>= 7;
    }
    out.push_back(static_cast<std::uint8_t>(value));
}

// `offset` must stand on the first byte of a number that appendNumber wrote, and is left on the
// byte after it. The bytes 0xAC 0x02 give 44 + (2 << 7) = 300.
std::uint64_t readNumber(const std::vector<std::uint8_t>& in, std::size_t& offset) {
    std::uint64_t value = 0;
    for (int shift = 0;; shift += 7) {
        const std::uint8_t byte = in[offset++];
        value |= std::uint64_t{byte & 0x7Fu} << shift;
        if ((byte & 0x80) == 0) {
            return value;
        }
    }
}

// The kind byte: the kind in its low two bits, the key's length in the next two.
constexpr unsigned kKindBits = 3;
constexpr unsigned kLengthShift = 2;

}  // namespace

PackedReplay::PackedReplay(const Replay& replay) {
    append(replay);
    shrink();
}

void PackedReplay::append(const Replay& piece) {
    version_ = piece.version;
    startTimeOfDayMs_ = piece.startTimeOfDayMs;
    totalCalls_ = piece.totalCalls;
    finalDigest_ = piece.finalDigest;
    lastLine_ = piece.lastLine;
    for (const ReplayInput& input : piece.inputs) {
        appendInput(input);
    }
    for (const ReplayCheckpoint& checkpoint : piece.checkpoints) {
        // Tested before the digests' start is narrowed to 32 bits below, which would otherwise
        // wrap without a sign.
        if (digests_.size() + checkpoint.digestCount > UINT32_MAX) {
            throw std::length_error("a replay with more than 2^32 digests");
        }
        checkpointDigests_.push_back(static_cast<std::uint32_t>(digests_.size()));
        checkpointLines_.push_back(checkpoint.line);
        // firstDigest counts from the file's start, but the piece holds only its own digests: with
        // 500 in the pieces before, a firstDigest of 508 is the piece's digest 8.
        const std::size_t first = checkpoint.firstDigest - digestsBefore_;
        digests_.insert(
            digests_.end(), piece.digests.begin() + static_cast<std::ptrdiff_t>(first),
            piece.digests.begin() + static_cast<std::ptrdiff_t>(first + checkpoint.digestCount));
    }
    // Only after the loop, since all checkpoints of a piece are measured from the same base.
    digestsBefore_ += piece.digests.size();
}

void PackedReplay::appendInput(const ReplayInput& input) {
    // Before the input's bytes are written, so that the kept place holds the values its
    // differences are taken from.
    if (inputCount_ % kInputsPerPlace == 0) {
        places_.push_back(end_);
    }
    inputBytes_.push_back(static_cast<std::uint8_t>(static_cast<unsigned>(input.kind) |
                                                    (unsigned{input.keyLength} << kLengthShift)));
    // Differences taken modulo 2^64 (and 2^32 for lines) read back exactly in any order.
    appendNumber(inputBytes_, input.call - end_.call);
    // A time of 1000 after one of 1500 is kept as 2^64 - 500, and adding that to 1500 wraps round
    // to 1000.
    appendNumber(inputBytes_, input.ms - end_.ms);
    appendNumber(inputBytes_,
                 static_cast<std::uint32_t>(input.line) - static_cast<std::uint32_t>(end_.line));
    for (std::uint8_t i = 0; i < input.keyLength; ++i) {
        inputBytes_.push_back(static_cast<std::uint8_t>(input.key[i]));
    }
    ++inputCount_;
    end_ = Place{inputCount_, inputBytes_.size(), input.call, input.ms, input.line};
}

void PackedReplay::shrink() {
    inputBytes_.shrink_to_fit();
    places_.shrink_to_fit();
    checkpointDigests_.shrink_to_fit();
    checkpointLines_.shrink_to_fit();
    digests_.shrink_to_fit();
}

PackedReplay::Place PackedReplay::placeOf(std::size_t index) const {
    if (index >= inputCount_) {
        return end_;
    }
    // For input 130 this starts at the place kept before input 128 and decodes two inputs.
    Place place = places_[index / kInputsPerPlace];
    while (place.index < index) {
        (void)next(place);
    }
    return place;
}

std::optional<ReplayInput> PackedReplay::next(Place& place) const {
    if (place.index >= inputCount_) {
        return std::nullopt;
    }
    // The fields are read in the order appendInput writes them; a change to one must be made to
    // the other.
    ReplayInput input;
    const std::uint8_t kind = inputBytes_[place.offset++];
    input.kind = static_cast<InputKind>(kind & kKindBits);
    input.keyLength = static_cast<std::uint8_t>(kind >> kLengthShift);
    input.call = place.call + readNumber(inputBytes_, place.offset);
    input.ms = place.ms + readNumber(inputBytes_, place.offset);
    input.line =
        static_cast<int>(static_cast<std::uint32_t>(place.line) +
                         static_cast<std::uint32_t>(readNumber(inputBytes_, place.offset)));
    for (std::uint8_t i = 0; i < input.keyLength; ++i) {
        input.key[i] = static_cast<char>(inputBytes_[place.offset++]);
    }
    place = Place{place.index + 1, place.offset, input.call, input.ms, input.line};
    return input;
}

std::optional<ReplayCheckpoint> PackedReplay::checkpoint(std::uint64_t pass) const {
    if (pass >= checkpointLines_.size()) {
        return std::nullopt;
    }
    const auto at = static_cast<std::size_t>(pass);
    // Passes serve as indices because the reader accepts checkpoints only in order from pass 0.
    // The last one has no successor, so its digests run to the end of digests_.
    const std::size_t first = checkpointDigests_[at];
    const std::size_t end =
        at + 1 < checkpointDigests_.size() ? checkpointDigests_[at + 1] : digests_.size();
    return ReplayCheckpoint{pass, first, end - first, checkpointLines_[at]};
}

std::size_t PackedReplay::bytes() const {
    return inputBytes_.capacity() + places_.capacity() * sizeof(Place) +
           checkpointDigests_.capacity() * sizeof(std::uint32_t) +
           checkpointLines_.capacity() * sizeof(int) + digests_.capacity();
}

std::optional<ReplayFileError> ReplayPacker::feed(std::string_view bytes) {
    if (auto wrong = reader_.feed(bytes)) {
        return wrong;
    }
    // This fills only the inputs, checkpoints and digests. The version, start time, totals and
    // last line in packed_ are right only after finish appends the reader's last piece.
    reader_.takeRead(piece_);
    packed_.append(piece_);
    // takeRead adds to what piece_ holds, so lines left here would be packed twice.
    piece_.inputs.clear();
    piece_.checkpoints.clear();
    piece_.digests.clear();
    return std::nullopt;
}

std::variant<PackedReplay, ReplayFileError> ReplayPacker::finish() {
    auto rest = reader_.finish();
    if (auto* error = std::get_if<ReplayFileError>(&rest)) {
        return std::move(*error);
    }
    packed_.append(std::get<Replay>(rest));
    packed_.shrink();
    // Moves the pack out, so a packer serves for one file.
    return std::move(packed_);
}

std::variant<PackedReplay, ReplayFileError> packReplay(std::string_view text) {
    // In pieces, so that no more than a piece's lines are ever held unpacked.
    constexpr std::size_t kPiece = 65536;
    ReplayPacker packer;
    for (std::size_t at = 0; at < text.size(); at += kPiece) {
        if (auto wrong = packer.feed(text.substr(at, kPiece))) {
            return std::move(*wrong);
        }
    }
    return packer.finish();
}

}  // namespace racer
