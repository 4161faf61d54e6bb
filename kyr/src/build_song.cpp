/*
 * Holds the stages that build one song. Each stage takes the shared SongWork and, on failure,
 * records a reason with work.fail and returns false. buildSong chains the stages in a fixed
 * short-circuit order: read the file, decode it into a GYM log or a KYR stream, convert the log to
 * a stream, apply tags, compile the module, draw the report picture, verify the module against the
 * stream, make the preview, and publish the outputs. Later stages read the fields that earlier
 * ones fill (kind, gym, stream, module), so the order matters. readSong reuses decodeSource
 * outside a build.
 */
#include <algorithm>
#include <cstdio>
#include <system_error>

#include "kyr/file_io.hpp"
#include "kyr/gym_format.hpp"
#include "kyr/input_kind.hpp"
#include "kyr/module_format.hpp"
#include "kyr/ssg_voice.hpp"
#include "kyr/stream_format.hpp"
#include "kyrbuild/loop_keys.hpp"
#include "kyrbuild/album_report.hpp"
#include "kyrbuild/build.hpp"
#include "kyrbuild/song_stages.hpp"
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
#include "kyrpak/module_fit.hpp"
#include "kyrplayer/stream.hpp"
#include "kyrplayer/verify.hpp"

namespace kyrbuild {

namespace {

namespace fs = std::filesystem;

// kyrconv's and kyrpak's own limits.
constexpr auto MAX_GYM_BYTES = static_cast<std::size_t>(kyrconv::MAX_GYM_SIZE);
constexpr auto MAX_STREAM_BYTES = static_cast<std::size_t>(kyrpak::MAX_INPUT_SIZE);
// A VGM or VGZ may be larger than the log made of it; vgm2gym's own limit.
constexpr auto MAX_SONG_BYTES = static_cast<std::size_t>(kyr::MAX_SONG_FILE_SIZE);

// Channel 3's mode as the log sets it: bits 6-7 of the first port-0 write
// to register 0x27 that sets either (the converter drops the register, the
// timer bits beside them are no music).  0 without such a write.
std::uint8_t channel3Mode(std::span<const std::uint8_t> gym) {
    // Commands are read from just after the log header, each stepped over by the length its
    // command byte gives.
    std::size_t pos = kyr::GYM_COMMAND_OFFSET;
    while (pos < gym.size()) {
        const std::size_t length = kyr::gymCommandLength(gym[pos]);
        // The walk stops at a command byte of unknown length or at a command cut off by the end of
        // the log. In either case the result is 0 unless an earlier write matched.
        if (length == 0 || gym.size() - pos < length) break;
        // A write to the mode register with both mode bits clear is skipped, and the search moves
        // on to later writes.
        if (gym[pos] == kyr::GYM_PORT0_WRITE && gym[pos + 1] == kyr::MODE_REGISTER &&
            (gym[pos + 2] & kyr::CHANNEL3_MODE_MASK) != 0) {
            return gym[pos + 2] & kyr::CHANNEL3_MODE_MASK;
        }
        pos += length;
    }
    return 0;
}

// Whether a voice of the stream is ever heard: a level above 0 with a tone
// period above 0 (the chip plays period 0 far above hearing), or any level
// of the noise.
bool psgSounds(std::span<const std::uint8_t> stream) {
    // Skipping the header with itemsOffset makes the track read start at the first item, whether
    // or not the stream has a header.
    const kyr::SsgTrack track = kyr::readSsgTrack(stream.subspan(kyr::findStreamHeader(stream).itemsOffset));
    for (int voice = 0; voice < kyr::STREAM_VOICE_COUNT; ++voice) {
        for (const kyr::VoiceChange& change : track.changes[static_cast<std::size_t>(voice)]) {
            // The first change that is audible ends the search. A tone voice at level 5 with
            // period 0 is never counted, but the noise voice at any level above 0 is.
            if (kyr::wordLevel(voice, change.word) > 0 &&
                (voice == kyr::NOISE_VOICE || kyr::wordPeriod(voice, change.word) > 0)) {
                return true;
            }
        }
    }
    return false;
}

}  // namespace

// With --force every planned output is rewritten without checking the disk. Otherwise only the
// missing ones are kept in toWrite.
bool checkOutputs(SongWork& work, const std::string& record) {
    if (work.options.force) {
        work.toWrite = work.plan.outputs;
        return true;
    }
    ExistingOutputs existing = findExistingOutputs(work.plan, record);
    // A blocker, meaning an existing file that cannot be replaced, fails the song before its
    // source is read.
    if (existing.blocker) return work.fail(*existing.blocker);
    work.report.upToDate = existing.allUpToDate();
    work.toWrite = std::move(existing.missing);
    return true;
}

bool readSource(SongWork& work) {
    // The whole file is read under the largest input limit. Decoding then applies tighter limits
    // for each kind.
    auto read = kyr::readWholeFile(work.plan.input, MAX_SONG_BYTES);
    if (!read.ok()) return work.fail(kyr::describe(read.failure));
    // The kind is detected again from the full bytes. The plan only sniffed the start of the file,
    // and a KYR stream may need more bytes to be recognised.
    work.kind = kyr::detectInputKind(read.bytes);
    work.report.kind = std::string(kyr::inputKindName(work.kind));
    work.source = std::move(read.bytes);
    return true;
}

bool decodeSource(SongWork& work) {
    const Bytes& bytes = work.source;
    switch (work.kind) {
        case kyr::InputKind::vgm:
        case kyr::InputKind::gzip: {
            // The DAC bytes only counted: the stream is the same without them.
            auto conversion = kyrformats::vgmToGym(bytes, {.raw = false, .dacStreams = true, .dacBytes = false});
            if (!conversion.ok()) return work.fail(conversion.errorMessage());
            if (!conversion.hasYm2612) return work.fail("the VGM has no YM2612: a module holds only FM music");
            // The three slots are title, author and comment, the order tagStream's overrides use.
            // A VGM's game name therefore goes in the comment slot.
            work.tags.strings = {std::optional<std::string>(conversion.tag.pick(kyrformats::GD3_TRACK)),
                                 std::optional<std::string>(conversion.tag.pick(kyrformats::GD3_AUTHOR)),
                                 std::optional<std::string>(conversion.tag.pick(kyrformats::GD3_GAME))};
            work.tags.loopFrame = conversion.kyrconvLoopFrame;
            work.gym = std::move(conversion.gym);
            work.dacWritesLeftOut = conversion.dacWritesLeftOut;
            work.dacFramesLeftOut = std::move(conversion.dacFramesLeftOut);
            return true;
        }
        case kyr::InputKind::gymLog:
        case kyr::InputKind::rawGymLog:
            // The GYM limit is checked here because readSource only applied the larger song limit.
            if (bytes.size() > MAX_GYM_BYTES) {
                return work.fail("a GYM log of " + std::to_string(bytes.size()) + " bytes: the limit is " +
                                 std::to_string(MAX_GYM_BYTES));
            }
            if (work.kind == kyr::InputKind::gymLog) {
                work.gym = bytes;
                // A headered log has no author field, so that slot is set to an empty string
                // rather than left unset.
                work.tags.strings = {std::optional<std::string>(kyr::gymHeaderText(bytes, kyr::GYM_SONG_FIELD)),
                                     std::optional<std::string>(std::string()),
                                     std::optional<std::string>(kyr::gymHeaderText(bytes, kyr::GYM_GAME_FIELD))};
            } else {
                // Commands from the first byte: behind a blank header they read as kyrconv expects.
                work.gym = Bytes(kyr::GYM_HEADER_SIZE, 0);
                work.gym->insert(work.gym->end(), bytes.begin(), bytes.end());
                work.tags.strings = {std::optional<std::string>(std::string()), std::optional<std::string>(std::string()),
                                     std::optional<std::string>(std::string())};
            }
            return true;
        case kyr::InputKind::kyrStream:
            if (bytes.size() > MAX_STREAM_BYTES) {
                return work.fail("a KYR stream of " + std::to_string(bytes.size()) + " bytes: the limit is " +
                                 std::to_string(MAX_STREAM_BYTES));
            }
            // --clock only affects conversion from a log, so a stream given with it fails rather
            // than silently ignoring the option.
            if (work.options.clock) {
                return work.fail("a KYR stream is converted already: --clock applies to VGM, VGZ and GYM songs");
            }
            work.stream = bytes;
            return true;
        case kyr::InputKind::module:
            return work.fail("a module already: kyr build takes VGM, VGZ, GYM and KYR stream files");
        case kyr::InputKind::empty:
        case kyr::InputKind::unknown:
            break;
    }
    // Empty and unknown inputs reach this shared message through the break above.
    return work.fail("not a song: neither a VGM, a VGZ, a GYM log nor a KYR stream");
}

bool convertToStream(SongWork& work) {
    // A KYR stream input has no log, so its stream passes through untouched.
    if (!work.gym) return true;
    auto converted = kyrconv::convertGym(*work.gym, work.options.clock);
    SongWarnings& warnings = work.report.warnings;
    // The count combines DAC writes the converter dropped with those vgmToGym left out before it.
    warnings.dacWritesDropped = converted.dacWrites + work.dacWritesLeftOut;
    if (converted.stop == kyrconv::DecodeStop::UnknownCode) warnings.unknownGymCommand = converted.unknownCode;
    if (converted.stop == kyrconv::DecodeStop::CutShort) warnings.gymCutShort = true;
    work.stream = std::move(converted.stream);
    return true;
}

bool tagStream(SongWork& work) {
    const SongOverrides& over = work.options.overrides;
    SongTags& tags = work.tags;
    // Overrides are applied in this order, so --no-loop wins over --loop when both are given.
    if (over.title) tags.strings[0] = over.title;
    if (over.author) tags.strings[1] = over.author;
    if (over.comment) tags.strings[2] = over.comment;
    if (over.loopFrame) tags.loopFrame = over.loopFrame;
    if (over.noLoop) tags.loopFrame.reset();
    // A KYR stream input with no overrides keeps its bytes exactly. Streams converted from a log
    // are always re-tagged.
    if (!work.gym && !over.any()) return true;
    kyrformats::TagRequest request;
    request.strings = tags.strings;
    request.loopFrame = tags.loopFrame;
    request.removeLoopPoints = over.noLoop;
    auto tagged = kyrformats::tagStream(work.stream, request);
    if (!tagged.ok()) return work.fail(tagged.errorMessage());
    work.stream = std::move(tagged.stream);
    return true;
}

bool compileSong(SongWork& work) {
    SongReport& report = work.report;
    const kyrplayer::KyrStream facts = kyrplayer::readStream(work.stream);
    report.frames = facts.frameCount;
    report.seconds = static_cast<double>(facts.frameCount) / FRAMES_PER_SECOND;
    if (!facts.loopPoints.empty()) report.loopFrame = facts.loopPoints.back();
    // A song counts as not looping when it has no loop point or only a loop point at frame 0. For
    // example, with 1000 frames and a last loop point at 400, loopFrames is 600.
    report.warnings.noLoop = facts.loopPoints.empty() || (facts.loopPoints.size() == 1 && facts.loopPoints[0] == 0);
    if (!report.warnings.noLoop) report.warnings.loopFrames = facts.frameCount - facts.loopPoints.back();
    report.streamBytes = static_cast<std::int64_t>(work.stream.size());
    if (facts.header.hasHeader) {
        // Header strings are copied only up to the report's tag slots; any extra strings are
        // ignored.
        for (std::size_t i = 0; i < report.tags.size() && i < facts.headerStrings.size(); ++i) {
            report.tags[i] = facts.headerStrings[i];
        }
    }

    kyrpak::CompileOptions options{.best = work.options.best, .keyRules = work.options.keyRules};
    options.ssg = !work.options.fmOnly;
    // The channel 3 mode comes only from the log, so stream inputs compile with mode 0.
    const std::uint8_t mode = work.gym ? channel3Mode(*work.gym) : 0;
    // Under --fm-only the mode stays 0 in the module and is reported below as left out.
    if (!work.options.fmOnly) options.channel3Modes[0] = mode;
    const auto compiled = kyrpak::compileModule(work.stream, options);
    switch (compiled.error) {
        case kyrpak::CompileError::none:
            break;
        case kyrpak::CompileError::streamTooShort:
            return work.fail("a KYR stream too short for its header check (under 4 bytes)");
        case kyrpak::CompileError::unterminatedHeader:
            return work.fail("the stream's header strings run to the end of the file");
        case kyrpak::CompileError::moduleTooLarge: {
            // For an oversized module the failure message carries findModuleFit's description of
            // the fit.
            return work.fail("too long for a module: " +
                             kyrpak::moduleFitText(kyrpak::findModuleFit(work.stream, compiled, options)));
        }
    }
    work.module = compiled.module;
    report.moduleBytes = static_cast<std::int64_t>(compiled.module.size());
    report.ssgBytes = compiled.extensionBytes;
    // This reports the mode actually compiled, which is 0 under --fm-only even when the log set
    // one.
    report.channel3Mode = options.channel3Modes[0];
    if (work.options.fmOnly) {
        report.warnings.psgLeftOut = psgSounds(work.stream);
        report.warnings.channel3ModeLeftOut = mode;
    }
    // Only --best pays for this second compile. Its module is measured and then discarded.
    if (work.options.best) {
        // The table shows what --best saved against the default compiler's module.
        kyrpak::CompileOptions standardOptions = options;
        standardOptions.best = false;
        const auto standard = kyrpak::compileModule(work.stream, standardOptions);
        report.defaultModuleBytes = static_cast<std::int64_t>(standard.module.size());
    }
    report.warnings.partialKeyMasks = compiled.stats.partialKeyMasks.counts;
    report.warnings.firstPartialKeyFrame = compiled.stats.partialKeyMasks.firstFrames;
    report.warnings.partialKeys = work.options.keyRules.partialKeys;
    report.warnings.partialNoteStarts = compiled.stats.partialNoteStarts.total();
    report.warnings.soundingRekeys = compiled.stats.soundingRekeys;
    report.warnings.rekeySounding = work.options.keyRules.rekeySounding;
    report.warnings.keyDupsKilled = compiled.stats.keyDupsKilled;
    report.warnings.loopRekeys = loopRekeys(work.stream, work.options.keyRules);
    report.warnings.cancelledKeyOns = compiled.stats.cancelledKeyOns;
    return true;
}

bool drawPicture(SongWork& work) {
    // Without --report no picture is drawn. The stage runs before verification, so a song that
    // fails verification still has its picture.
    if (!work.options.reportDir) return true;
    // The log holds the PSG and the DAC (what it left out, in dacFramesLeftOut); a KYR stream has neither.
    const auto log = work.gym ? std::span<const std::uint8_t>(*work.gym) : std::span<const std::uint8_t>();
    addPicture(work.report, work.plan.label, {work.stream, work.module, log, work.dacFramesLeftOut}, work.options);
    return true;
}

bool verifySong(SongWork& work) {
    // The check is made with the same key rules the compiler used, so the module and stream are
    // judged alike.
    const kyrplayer::VerifyReport check = kyrplayer::verifyModule(work.module, work.stream, work.options.keyRules);
    if (!check.ok()) return work.fail("the module does not replay to its stream: " + check.firstProblem());
    work.report.verified = true;
    return true;
}

bool makePreview(SongWork& work) {
    // The preview is built only when it is still to be written, so an up-to-date preview is not
    // rebuilt.
    const bool wanted = std::any_of(work.toWrite.begin(), work.toWrite.end(),
                                    [](const SongOutput& output) { return output.kind == OutputKind::preview; });
    if (!wanted) return true;
    // The module's VGM at the user's clock, looping where its stream loops.
    kyrformats::PreviewOptions previewOptions;
    previewOptions.clock = work.options.clock.value_or(kyrformats::DEFAULT_PREVIEW_CLOCK);
    previewOptions.stream = std::span<const std::uint8_t>(work.stream);
    auto preview = kyrformats::kyrToVgm(work.module, previewOptions);
    if (!preview.ok()) return work.fail("preview: " + preview.errorMessage());
    work.preview = std::move(preview.vgm);
    return true;
}

bool publishSong(SongWork& work, const std::string& record, PublicationGate& gate) {
    std::vector<OutputBytes> files;
    for (const auto& output : work.toWrite) {
        // A preview output only exists when makePreview ran and filled work.preview.
        const Bytes& bytes = output.kind == OutputKind::module   ? work.module
                             : output.kind == OutputKind::stream ? work.stream
                                                                 : work.preview;
        files.push_back({output.path, bytes});
    }
    // The gate and the build record go to publishOutputs along with the byte list.
    if (auto error = publishOutputs(files, work.options.force, record, gate)) return work.fail(std::move(*error));
    // Output paths are recorded only after every file has been published.
    for (const auto& file : files) work.report.outputs.push_back(file.path.string());
    return true;
}

SongReading readSong(std::span<const std::uint8_t> bytes, kyr::InputKind kind) {
    // Outside a build: no outputs, the default options.
    static const SongPlan noPlan{};
    static const BuildOptions defaults{};
    SongReading reading{SongWork(noPlan, defaults)};
    reading.work.kind = kind;
    reading.work.source.assign(bytes.begin(), bytes.end());
    // The decode result goes into read, and any failure reason stays in the work's report.
    reading.read = decodeSource(reading.work);
    return reading;
}

SongReport buildSong(const SongPlan& plan, const BuildOptions& options, PublicationGate& gate) {
    SongWork work(plan, options);
    // A song refused during planning fails with that reason before its file is read.
    if (plan.refusal) {
        work.fail(*plan.refusal);
        return std::move(work.report);
    }
    const std::string record = buildRecord(options);
    // An up-to-date song is still read for --report: its picture needs the module.
    if (!checkOutputs(work, record) || (work.report.upToDate && !options.reportDir)) return std::move(work.report);
    // The && chain stops at the first stage that returns false, so later stages never see
    // half-built fields.
    const bool built = readSource(work) && decodeSource(work) && convertToStream(work) && tagStream(work) &&
                       compileSong(work) && drawPicture(work) && verifySong(work) && makePreview(work) && publishSong(work, record, gate);
    (void)built;  // a failed stage left its reason in the report
    return std::move(work.report);
}

}  // namespace kyrbuild
