// Every reader of the format tools on the same bytes: VGM and VGZ (vgm2gym),
// KYR stream tagging (kyrtag), stream or module to VGM (kyr2vgm).
//
// Checks:
//  - a GYM that vgm2gym writes decodes to its end in kyrconv (no unknown
//    command, none cut short) with one wait per frame it reports;
//  - a VGM that kyr2vgm writes reads back cleanly with the frames it reports;
//  - a stream that kyrtag writes has a complete header with the strings
//    asked for, and the loop point at the frame asked for.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>

#include "fuzz_check.hpp"
#include "kyr/gym_format.hpp"
#include "kyr/stream_format.hpp"
#include "kyrconv/gym_decode.hpp"
#include "kyrformats/kyr_to_vgm.hpp"
#include "kyrformats/stream_tag.hpp"
#include "kyrformats/vgm_format.hpp"
#include "kyrformats/vgm_reader.hpp"
#include "kyrformats/vgm_to_gym.hpp"
#include "kyrplayer/stream.hpp"

namespace {

void checkGym(const kyrformats::GymConversion& conversion) {
    const auto& gym = conversion.gym;
    const auto decoded = kyrconv::decodeGym(gym, kyr::gymCommandStart(gym));
    KYR_FUZZ_CHECK(decoded.stop == kyrconv::DecodeStop::EndOfData,
                   "vgm2gym wrote a GYM that kyrconv stops in at " + std::to_string(decoded.stopPosition));
    kyr::GymWalk walk(gym, kyr::GYM_HEADER_SIZE);
    kyr::GymCommand command;
    while (walk.next(command)) {}
    KYR_FUZZ_CHECK(walk.stop() != kyr::GymWalkStop::unknownCommand,
                   "vgm2gym wrote command " + std::to_string(walk.stopCommand()));
    KYR_FUZZ_CHECK(walk.stop() != kyr::GymWalkStop::cutShort, "vgm2gym wrote a command cut short");
    const std::int64_t waits = walk.frames();
    KYR_FUZZ_CHECK(waits == conversion.frames, "vgm2gym reports " + std::to_string(conversion.frames) +
                                                   " frames and wrote " + std::to_string(waits) + " waits");
}

void checkVgm(const kyrformats::VgmConversion& conversion) {
    const kyrformats::VgmFile vgm = kyrformats::readVgmFile(conversion.vgm);
    KYR_FUZZ_CHECK(vgm.ok(), "kyr2vgm wrote a VGM that does not read back: " + vgm.errorMessage());
    KYR_FUZZ_CHECK(vgm.endCommandSeen, "kyr2vgm wrote a VGM without end command");
    KYR_FUZZ_CHECK(vgm.samples == static_cast<std::uint64_t>(conversion.frames) * kyrformats::SAMPLES_PER_FRAME,
                   "kyr2vgm: samples do not match the frames reported");
}

std::size_t chipWrites(const kyrformats::VgmFile& vgm) {
    return static_cast<std::size_t>(std::count_if(vgm.commands.begin(), vgm.commands.end(), [](const auto& c) {
        return c.code == kyrformats::VGM_YM2203_WRITE || c.code == kyrformats::VGM_SECOND_YM2203_WRITE;
    }));
}

// The same song with its writes spaced: the same writes, a song at least as long.
void checkSpacedVgm(std::span<const std::uint8_t> file, const kyrformats::VgmConversion& atOnce, std::uint8_t choice) {
    kyrformats::PreviewOptions options;
    options.writeSpacing = 1 + choice * 400u;
    const kyrformats::VgmConversion spaced = kyrformats::kyrToVgm(file, options);
    if (!spaced.ok()) return;  // a song that the spacing makes too long for a VGM
    const kyrformats::VgmFile vgm = kyrformats::readVgmFile(spaced.vgm);
    KYR_FUZZ_CHECK(vgm.ok() && vgm.endCommandSeen, "kyr2vgm wrote a spaced VGM that does not read back: " + vgm.errorMessage());
    KYR_FUZZ_CHECK(spaced.frames == atOnce.frames, "kyr2vgm: the spacing changed the frames");
    KYR_FUZZ_CHECK(vgm.samples >= static_cast<std::uint64_t>(spaced.frames) * kyrformats::SAMPLES_PER_FRAME,
                   "kyr2vgm: the spaced VGM is shorter than its frames");
    KYR_FUZZ_CHECK(chipWrites(vgm) == chipWrites(kyrformats::readVgmFile(atOnce.vgm)),
                   "kyr2vgm: the spacing changed the writes");
}

void checkTag(std::span<const std::uint8_t> file, std::uint8_t choice) {
    kyrformats::TagRequest request;
    request.strings[kyrformats::TITLE] = std::string("title");
    if (choice & 1) request.strings[kyrformats::COMMENT] = std::string();
    if (choice & 2) request.loopFrame = choice >> 2;
    const kyrformats::TagResult tagged = kyrformats::tagStream(file, request);
    if (!tagged.ok()) return;
    const kyrplayer::KyrStream stream = kyrplayer::readStream(tagged.stream);
    KYR_FUZZ_CHECK(stream.header.status == kyr::HeaderStatus::complete, "kyrtag wrote an incomplete header");
    KYR_FUZZ_CHECK(stream.headerStrings.size() == 3 && stream.headerStrings[0] == "title",
                   "kyrtag wrote other strings than asked for");
    if (request.loopFrame) {
        KYR_FUZZ_CHECK(stream.loopPoints.size() == 1 && stream.loopPoints[0] == *request.loopFrame,
                       "kyrtag put the loop point elsewhere than asked for");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::uint8_t> file(data, size);

    (void)kyrformats::readVgmFile(file);
    const kyrformats::GymConversion gym = kyrformats::vgmToGym(file);
    if (gym.ok()) checkGym(gym);

    const kyrformats::VgmConversion vgm = kyrformats::kyrToVgm(file);
    if (vgm.ok()) {
        checkVgm(vgm);
        checkSpacedVgm(file, vgm, size > 0 ? data[0] : 0);
    }

    checkTag(file, size > 0 ? data[size - 1] : 0);
    return 0;
}
