#include <algorithm>
#include <cstdio>
#include <system_error>

#include "kyr/file_io.hpp"
#include "kyr/gym_format.hpp"
#include "kyr/input_kind.hpp"
#include "kyr/stream_format.hpp"
#include "kyrbuild/build.hpp"
#include "kyrconv/chip_clock.hpp"
#include "kyrconv/convert.hpp"
#include "kyrconv/driver.hpp"
#include "kyrformats/gzip.hpp"
#include "kyrformats/kyr_to_vgm.hpp"
#include "kyrformats/stream_tag.hpp"
#include "kyrformats/vgm_format.hpp"
#include "kyrformats/vgm_to_gym.hpp"
#include "kyrpak/driver.hpp"
#include "kyrpak/module.hpp"
#include "kyrpak/module_compiler.hpp"
#include "kyrplayer/stream.hpp"
#include "kyrplayer/verify.hpp"
#include "kyrbuild/album_report.hpp"

namespace kyrbuild {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr double FRAMES_PER_SECOND = 60.0;
// kyrconv's and kyrpak's own limits.
constexpr auto MAX_GYM_BYTES = static_cast<std::size_t>(kyrconv::MAX_GYM_SIZE);
constexpr auto MAX_STREAM_BYTES = static_cast<std::size_t>(kyrpak::MAX_INPUT_SIZE);
// A VGM or VGZ may be larger than the log made of it; vgm2gym's own limit.
constexpr std::size_t MAX_SONG_BYTES = std::size_t{512} << 20;

// A song's way through the pipeline; `fail` ends it with a message.
struct SongWork {
    const SongPlan& plan;
    const BuildOptions& options;
    SongReport report;

    SongReport fail(std::string message) {
        report.error = std::move(message);
        return std::move(report);
    }
};

// The tags and loop a song brings, before the command line's overrides.
struct SongTags {
    std::array<std::optional<std::string>, 3> strings;  // title, author, comment; unset: keep the stream's
    std::optional<std::int64_t> loopFrame;               // a stream frame
};

// "about 9:40 of this song would fit": the channels before channel 5 grow
// with the song's length, so the share of them that fits is the share of the song.
std::string overflowMessage(const kyrpak::ModuleCompilation& compiled, std::int64_t headerStringBytes, double seconds) {
    const auto& overflow = *compiled.overflow;
    std::int64_t firstFive = 0;
    for (int channel = 0; channel < kyrpak::CHANNEL_COUNT - 1; ++channel) {
        firstFive += compiled.channelSizes[static_cast<std::size_t>(channel)];
    }
    const std::int64_t room = kyr::MAX_CHANNEL_OFFSET - kyr::MODULE_FIXED_HEADER - headerStringBytes;
    const double fitting = firstFive > 0 ? seconds * static_cast<double>(room) / static_cast<double>(firstFive) : seconds;
    return "too long for a module: channel " + std::to_string(overflow.channel) + " would start at byte " +
           std::to_string(overflow.start) + ", " + std::to_string(overflow.bytesOver) +
           " bytes beyond the 16-bit offsets' reach; about " + formatLength(std::min(fitting, seconds)) + " of this song's " +
           formatLength(seconds) + " would fit";
}

}  // namespace

SongReport buildSong(const SongPlan& plan, const BuildOptions& options) {
    SongWork work{plan, options, {}};
    SongReport& report = work.report;
    report.input = plan.label;
    if (plan.refusal) return work.fail(*plan.refusal);

    const auto read = kyr::readWholeFile(plan.input, MAX_SONG_BYTES);
    if (!read.ok()) return work.fail(kyr::describe(read.failure));
    const kyr::InputKind kind = kyr::detectInputKind(read.bytes);
    report.kind = std::string(kyr::inputKindName(kind));

    // Where each output goes; none may exist unless --force.
    const fs::path modulePath = fs::path(plan.outputStem).concat(".kyc");
    const fs::path streamPath = fs::path(plan.outputStem).concat(".kyr");
    const fs::path previewPath = fs::path(plan.outputStem).concat(".vgm");
    std::vector<fs::path> outputs{modulePath};
    if (options.keepStream) outputs.push_back(streamPath);
    if (options.preview) outputs.push_back(previewPath);
    for (const auto& output : outputs) {
        std::error_code ec;
        if (fs::equivalent(output, plan.input, ec)) {
            return work.fail("its output " + output.string() + " is the input itself");
        }
        if (!options.force && (fs::exists(fs::symlink_status(output, ec)))) {
            return work.fail(output.string() + " exists already (--force replaces it)");
        }
    }

    SongTags tags;
    Bytes stream;
    std::int64_t dacWritesLeftOut = 0;
    std::vector<std::int64_t> dacFramesLeftOut;
    std::optional<Bytes> gym;
    switch (kind) {
        case kyr::InputKind::vgm:
        case kyr::InputKind::gzip: {
            // The DAC bytes only counted: the stream is the same without them.
            auto conversion = kyrformats::vgmToGym(read.bytes, {.raw = false, .dacStreams = true, .dacBytes = false});
            if (!conversion.ok()) return work.fail(conversion.error);
            if (!conversion.hasYm2612) return work.fail("the VGM has no YM2612: a module holds only FM music");
            tags.strings = {std::optional<std::string>(conversion.tag.pick(kyrformats::GD3_TRACK)),
                            std::optional<std::string>(conversion.tag.pick(kyrformats::GD3_AUTHOR)),
                            std::optional<std::string>(conversion.tag.pick(kyrformats::GD3_GAME))};
            tags.loopFrame = conversion.kyrconvLoopFrame;
            gym = std::move(conversion.gym);
            dacWritesLeftOut = conversion.dacWritesLeftOut;
            dacFramesLeftOut = std::move(conversion.dacFramesLeftOut);
            break;
        }
        case kyr::InputKind::gymLog:
        case kyr::InputKind::rawGymLog: {
            if (read.bytes.size() > MAX_GYM_BYTES) {
                return work.fail("a GYM log of " + std::to_string(read.bytes.size()) + " bytes: the limit is " +
                                 std::to_string(MAX_GYM_BYTES));
            }
            if (kind == kyr::InputKind::gymLog) {
                gym = read.bytes;
                tags.strings = {std::optional<std::string>(kyr::gymHeaderText(read.bytes, kyr::GYM_SONG_FIELD)),
                                std::optional<std::string>(std::string()),
                                std::optional<std::string>(kyr::gymHeaderText(read.bytes, kyr::GYM_GAME_FIELD))};
            } else {
                // Commands from the first byte: behind a blank header they read as kyrconv expects.
                gym = Bytes(kyr::GYM_HEADER_SIZE, 0);
                gym->insert(gym->end(), read.bytes.begin(), read.bytes.end());
                tags.strings = {std::optional<std::string>(std::string()), std::optional<std::string>(std::string()),
                                std::optional<std::string>(std::string())};
            }
            break;
        }
        case kyr::InputKind::kyrStream:
            if (read.bytes.size() > MAX_STREAM_BYTES) {
                return work.fail("a KYR stream of " + std::to_string(read.bytes.size()) + " bytes: the limit is " +
                                 std::to_string(MAX_STREAM_BYTES));
            }
            if (options.clockHz) {
                return work.fail("a KYR stream is converted already: --clock applies to VGM, VGZ and GYM songs");
            }
            stream = read.bytes;
            break;
        case kyr::InputKind::module:
            return work.fail("a module already: kyr build takes VGM, VGZ, GYM and KYR stream files");
        case kyr::InputKind::empty:
        case kyr::InputKind::unknown:
            return work.fail("not a song: neither a VGM, a VGZ, a GYM log nor a KYR stream");
    }

    if (gym) {
        std::optional<kyrconv::TargetClock> clock;
        if (options.clockHz) clock = kyrconv::TargetClock{*options.clockHz};
        auto converted = kyrconv::convertGym(*gym, clock);
        report.warnings.dacWritesDropped = converted.dacWrites + dacWritesLeftOut;
        if (converted.stop == kyrconv::DecodeStop::UnknownCode) report.warnings.unknownGymCommand = converted.unknownCode;
        if (converted.stop == kyrconv::DecodeStop::CutShort) report.warnings.gymCutShort = true;
        stream = std::move(converted.stream);
    }

    // Tags and loop as kyrtag writes them; the command line has the last word.
    const SongOverrides& over = options.overrides;
    if (over.title) tags.strings[0] = over.title;
    if (over.author) tags.strings[1] = over.author;
    if (over.comment) tags.strings[2] = over.comment;
    if (over.loopFrame) tags.loopFrame = over.loopFrame;
    if (over.noLoop) tags.loopFrame.reset();
    const bool retag = gym || over.title || over.author || over.comment || over.loopFrame || over.noLoop;
    if (retag) {
        kyrformats::TagRequest request;
        request.strings = tags.strings;
        request.loopFrame = tags.loopFrame;
        request.removeLoopPoints = over.noLoop;
        auto tagged = kyrformats::tagStream(stream, request);
        if (!tagged.ok()) return work.fail(tagged.error);
        stream = std::move(tagged.stream);
    }

    const kyrplayer::KyrStream facts = kyrplayer::readStream(stream);
    report.frames = facts.frameCount;
    report.seconds = static_cast<double>(facts.frameCount) / FRAMES_PER_SECOND;
    if (!facts.loopPoints.empty()) report.loopFrame = facts.loopPoints.back();
    report.warnings.noLoop = facts.loopPoints.empty() || (facts.loopPoints.size() == 1 && facts.loopPoints[0] == 0);
    report.streamBytes = static_cast<std::int64_t>(stream.size());

    const auto compiled = kyrpak::compileModule(stream, {.best = options.best, .keyRules = options.keyRules});
    switch (compiled.error) {
        case kyrpak::CompileError::none:
            break;
        case kyrpak::CompileError::streamTooShort:
            return work.fail("a KYR stream too short for its header check (under 4 bytes)");
        case kyrpak::CompileError::unterminatedHeader:
            return work.fail("the stream's header strings run to the end of the file");
        case kyrpak::CompileError::moduleTooLarge: {
            const std::int64_t headerStringBytes =
                facts.header.hasHeader ? static_cast<std::int64_t>(facts.header.headerBytes) : kyr::HEADER_STRING_COUNT;
            return work.fail(overflowMessage(compiled, headerStringBytes, report.seconds));
        }
    }
    report.moduleBytes = static_cast<std::int64_t>(compiled.module.size());
    if (options.best) {
        // The table shows what --best saved against kyrpak's own module.
        const auto standard = kyrpak::compileModule(stream, {.best = false, .keyRules = options.keyRules});
        report.defaultModuleBytes = static_cast<std::int64_t>(standard.module.size());
    }

    report.warnings.partialKeyMasks = compiled.stats.partialKeyMasks;
    report.warnings.firstPartialKeyFrame = compiled.stats.firstPartialKeyFrame;
    report.warnings.partialKeys = options.keyRules.partialKeys;
    report.warnings.keyDupsKilled = compiled.stats.keyDupsKilled;

    if (options.reportDir) {
        // The log holds the PSG and the DAC (what it left out, in dacFramesLeftOut); a KYR stream has neither.
        const auto log = gym ? std::span<const std::uint8_t>(*gym) : std::span<const std::uint8_t>();
        addPicture(report, plan.label, {stream, compiled.module, log, dacFramesLeftOut}, options);
    }

    const kyrplayer::VerifyReport check = kyrplayer::verifyModule(compiled.module, stream, options.keyRules);
    if (!check.ok()) return work.fail("the module does not replay to its stream: " + check.firstProblem());
    report.verified = true;

    std::vector<std::pair<fs::path, Bytes>> files{{modulePath, compiled.module}};
    if (options.keepStream) files.emplace_back(streamPath, stream);
    if (options.preview) {
        // The module's VGM at the user's clock, looping where its stream loops.
        kyrformats::PreviewOptions previewOptions;
        previewOptions.clock = static_cast<std::uint32_t>(options.clockHz.value_or(kyrformats::DEFAULT_YM2203_CLOCK));
        previewOptions.stream = std::span<const std::uint8_t>(stream);
        auto preview = kyrformats::kyrToVgm(compiled.module, previewOptions);
        if (!preview.ok()) return work.fail("preview: " + preview.error);
        files.emplace_back(previewPath, std::move(preview.vgm));
    }
    for (const auto& [path, bytes] : files) {
        const kyr::FileFailure failure = kyr::writeWholeFile(path, bytes);
        if (!failure.ok()) return work.fail(kyr::describe(failure));
        report.outputs.push_back(path.string());
    }
    return std::move(report);
}

}  // namespace kyrbuild
