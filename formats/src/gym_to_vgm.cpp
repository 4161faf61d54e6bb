/*
 * Converts a GYM register log into a VGM 1.50 file for a Genesis. gymToVgm fills a fixed header
 * and walks the GYM commands with kyr::GymWalk, turning each frame wait into a one-frame VGM wait
 * and each FM, DAC or PSG write into the matching VGM write. Once the body is known it patches the
 * sample count, the loop fields and the GD3 and end-of-file offsets, all of which are counted from
 * their own header fields. A bad command, a loop frame outside the song or a song too long for the
 * 32-bit sample count returns an error with an empty vgm. gymToVgmErrorMessage words these errors
 * with their details.
 */
#include "kyrformats/gym_to_vgm.hpp"

#include <algorithm>

#include "bytes.hpp"
#include "kyrformats/vgm_reader.hpp"
#include "kyrformats/vgm_format.hpp"
#include "kyr/gym_format.hpp"
#include "kyr/sn76489.hpp"
#include "kyr/ym_registers.hpp"

namespace kyrformats {

namespace {

// Every header field written here lies within the first HEADER_SIZE bytes.
constexpr std::uint32_t VGM_150 = 0x150;
constexpr std::size_t HEADER_SIZE = 0x40;
constexpr std::size_t SN76489_FEEDBACK_FIELD = 0x28;  // 16 bits
constexpr std::size_t SN76489_SHIFT_WIDTH_FIELD = 0x2A;  // 8 bits
// The noise feedback pattern and shift register width that the VGM format gives for the Sega PSG.
constexpr std::uint16_t SEGA_PSG_FEEDBACK = 0x0009;
constexpr std::uint8_t SEGA_PSG_SHIFT_WIDTH = 16;

// Only the track, game, author and notes come from tags; the system is fixed and the other GD3
// fields stay empty.
std::vector<std::uint8_t> gd3Tag(const GenesisVgmTags& tags) {
    std::array<std::string, GD3_FIELD_COUNT> fields{};
    fields[GD3_TRACK] = tags.track;
    fields[GD3_GAME] = tags.game;
    fields[GD3_SYSTEM] = "Sega Mega Drive / Genesis";
    fields[GD3_AUTHOR] = tags.author;
    fields[GD3_NOTES] = tags.notes;
    return writeGd3(fields);
}

}  // namespace

std::string gymToVgmErrorMessage(GymToVgmError error, const GymToVgmErrorDetail& detail) {
    switch (error) {
        case GymToVgmError::none: return "no error";
        case GymToVgmError::unknownCommand:
            return "unknown GYM command " + std::to_string(detail.command) + " at byte " +
                   std::to_string(detail.position);
        case GymToVgmError::commandCutShort: return "GYM command cut short at byte " + std::to_string(detail.position);
        case GymToVgmError::loopNotBeforeEnd:
            return "loop frame " + std::to_string(detail.loopFrame) + " is not before the end (" +
                   std::to_string(detail.frames) + " frames)";
        case GymToVgmError::tooLong: return "too long for a VGM: " + std::to_string(detail.frames) + " frames";
    }
    return "unknown error";
}

GenesisVgm gymToVgm(std::span<const std::uint8_t> gym, const GenesisVgmTags& tags,
                    std::optional<std::int64_t> loopFrame) {
    GenesisVgm out;
    // The header is recognised only by the magic in the first 4 bytes. A file with the magic that
    // is shorter than a header starts at its end and yields a song with no commands.
    const bool hasHeader = gym.size() >= 4 && std::equal(kyr::GYM_MAGIC.begin(), kyr::GYM_MAGIC.end(), gym.begin());
    const std::size_t start = hasHeader ? std::min(gym.size(), kyr::GYM_HEADER_SIZE) : 0;

    // The zero-filled header leaves every field not written below at 0.
    std::vector<std::uint8_t> vgm(HEADER_SIZE, 0);
    std::copy(VGM_MAGIC.begin(), VGM_MAGIC.end(), vgm.begin());
    detail::putLe32(vgm, VGM_VERSION_FIELD, VGM_150);
    detail::putLe32(vgm, VGM_SN76489_CLOCK, static_cast<std::uint32_t>(kyr::GENESIS_PSG_CLOCK));
    detail::putLe32(vgm, VGM_RATE_FIELD, FRAMES_PER_SECOND);
    vgm[SN76489_FEEDBACK_FIELD] = SEGA_PSG_FEEDBACK & 0xFF;
    vgm[SN76489_FEEDBACK_FIELD + 1] = SEGA_PSG_FEEDBACK >> 8;
    vgm[SN76489_SHIFT_WIDTH_FIELD] = SEGA_PSG_SHIFT_WIDTH;
    detail::putLe32(vgm, VGM_YM2612_CLOCK, static_cast<std::uint32_t>(kyr::GENESIS_FM_CLOCK));
    // The data offset is counted from its own field, so the commands start just after the
    // 0x40-byte header.
    detail::putLe32(vgm, VGM_DATA_OFFSET_FIELD, static_cast<std::uint32_t>(HEADER_SIZE - VGM_DATA_OFFSET_FIELD));

    std::optional<std::size_t> loopOffset;
    kyr::GymWalk walk(gym, start);
    kyr::GymCommand command;
    while (walk.next(command)) {
        // Only the first command of the loop frame sets loopOffset, so the loop replays that frame
        // from its start.
        if (loopFrame && command.frame == *loopFrame && !loopOffset) loopOffset = vgm.size();
        switch (command.kind) {
            case kyr::GymCommandKind::wait: vgm.push_back(VGM_WAIT_NTSC_FRAME); break;
            case kyr::GymCommandKind::fmWrite:
            case kyr::GymCommandKind::dacWrite:
                vgm.push_back(command.port == 0 ? VGM_YM2612_PORT0_WRITE : VGM_YM2612_PORT1_WRITE);
                vgm.push_back(command.reg);
                vgm.push_back(command.value);
                break;
            case kyr::GymCommandKind::psgWrite:
                vgm.push_back(VGM_SN76489_WRITE);
                vgm.push_back(command.value);
                break;
        }
    }
    // Any stop but the end of data is a failure, reported with the walk's position, the command it
    // stopped on and the frames counted so far.
    if (walk.stop() != kyr::GymWalkStop::endOfData) {
        out.error = walk.stop() == kyr::GymWalkStop::unknownCommand ? GymToVgmError::unknownCommand
                                                                    : GymToVgmError::commandCutShort;
        out.errorDetail.position = walk.position();
        out.errorDetail.command = walk.stopCommand();
        out.frames = walk.frames();
        return out;
    }
    out.frames = walk.frames();
    // The loop frame must lie in [0, frames); with 100 frames, 99 is the last allowed.
    if (loopFrame && (*loopFrame < 0 || *loopFrame >= out.frames)) {
        out.error = GymToVgmError::loopNotBeforeEnd;
        out.errorDetail.loopFrame = *loopFrame;
        out.errorDetail.frames = out.frames;
        return out;
    }
    // Bounds the frame count so that frames * SAMPLES_PER_FRAME still fits the 32-bit total below.
    if (out.frames > static_cast<std::int64_t>(0xFFFFFFFFU / SAMPLES_PER_FRAME)) {
        out.error = GymToVgmError::tooLong;
        out.errorDetail.frames = out.frames;
        return out;
    }
    vgm.push_back(VGM_END);

    // The total counts SAMPLES_PER_FRAME for every frame the walk counted.
    const auto totalSamples = static_cast<std::uint32_t>(out.frames * SAMPLES_PER_FRAME);
    detail::putLe32(vgm, VGM_TOTAL_SAMPLES_FIELD, totalSamples);
    if (loopOffset) {
        // The loop length covers the frames from the loop frame to the end: 100 frames looping at
        // frame 40 give 60 frames of samples.
        detail::putLe32(vgm, VGM_LOOP_OFFSET_FIELD, static_cast<std::uint32_t>(*loopOffset - VGM_LOOP_OFFSET_FIELD));
        detail::putLe32(vgm, VGM_LOOP_SAMPLES_FIELD,
                        static_cast<std::uint32_t>((out.frames - *loopFrame) * SAMPLES_PER_FRAME));
    }
    // Written before the tag is appended, so the offset points at the tag's first byte.
    detail::putLe32(vgm, VGM_GD3_FIELD, static_cast<std::uint32_t>(vgm.size() - VGM_GD3_FIELD));
    const auto tag = gd3Tag(tags);
    vgm.insert(vgm.end(), tag.begin(), tag.end());
    // The end-of-file offset is written last because it has to cover the tag.
    detail::putLe32(vgm, VGM_EOF_FIELD, static_cast<std::uint32_t>(vgm.size() - VGM_EOF_FIELD));
    out.vgm = std::move(vgm);
    return out;
}

}  // namespace kyrformats
