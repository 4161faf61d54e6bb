// kyr info --report: the album page of modules built earlier, each with the
// stream or the song it was built from, found among the files given or, for
// the stream, as NAME.kyr beside the module.
#include <map>
#include <ostream>

#include "kyr/file_io.hpp"
#include "kyr/input_kind.hpp"
#include "kyr/stream_format.hpp"
#include "kyrbuild/album_report.hpp"
#include "kyrbuild/commands.hpp"
#include "kyrbuild/song_stages.hpp"
#include "kyrconv/convert.hpp"
#include "kyrplayer/stream.hpp"
#include "kyrplayer/verify.hpp"

namespace kyrbuild {

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// The same size cap as song files, applied to every input and to NAME.kyr beside a module.
constexpr std::uint64_t MAX_REPORT_INPUT_BYTES = kyr::MAX_SONG_FILE_SIZE;

struct ReadFile {
    fs::path path;
    kyr::InputKind kind = kyr::InputKind::unknown;
    Bytes bytes;
};

// The parent folder is kept with the stem, so songs/a.kyc pairs with songs/a.vgm but not with
// other/a.kyr.
std::string stemOf(const fs::path& path) { return (path.parent_path() / path.stem()).string(); }

// The log a song file gives kyrconv, with the DAC frames left out of it,
// read as kyr build reads the song.
struct SongLog {
    Bytes gym;
    std::vector<std::int64_t> dacFramesLeftOut;
};

// Returns nothing when the song cannot be read or its reading produced no GYM log.
std::optional<SongLog> songLog(const ReadFile& file) {
    SongReading song = readSong(file.bytes, file.kind);
    if (!song.read || !song.work.gym) return std::nullopt;
    return SongLog{std::move(*song.work.gym), std::move(song.work.dacFramesLeftOut)};
}

// The key rules a module was compiled with are not in the file: the first
// set under which it replays to its stream.
std::optional<kyr::KeyRules> rulesThatVerify(std::span<const std::uint8_t> module, std::span<const std::uint8_t> stream) {
    // Four sets are tried in a fixed order: dropped with rekey, dropped without, keyedOn with
    // rekey, keyedOn without. When several verify, the earliest one is reported.
    for (const auto partial : {kyr::PartialKeys::dropped, kyr::PartialKeys::keyedOn}) {
        for (const bool rekey : {true, false}) {
            const kyr::KeyRules rules{partial, rekey};
            if (kyrplayer::verifyModule(module, stream, rules).ok()) return rules;
        }
    }
    return std::nullopt;
}

SongReport moduleSong(const ReadFile& module, const std::vector<ReadFile>& files) {
    SongReport song;
    song.input = module.path.string();
    song.kind = std::string(kyr::inputKindName(module.kind));
    song.moduleBytes = static_cast<std::int64_t>(module.bytes.size());
    std::optional<Bytes> stream;
    std::optional<SongLog> log;
    for (const auto& file : files) {
        // Every file sharing the module's folder and stem is a candidate, the module itself
        // included.
        if (stemOf(file.path) != stemOf(module.path)) continue;
        // Only the first stream with a matching stem is kept.
        if (file.kind == kyr::InputKind::kyrStream && !stream) stream = file.bytes;
        // The log comes from the first matching file that songLog accepts.
        if (!log) log = songLog(file);
    }
    // Streams are sought in order: a given file, then NAME.kyr beside the module, then a
    // conversion of the song's log through kyrconv.
    if (!stream) {
        const fs::path beside = fs::path(module.path).replace_extension(".kyr");
        const auto read = kyr::readWholeFile(beside, MAX_REPORT_INPUT_BYTES);
        if (read.ok() && kyr::detectInputKind(read.bytes) == kyr::InputKind::kyrStream) stream = read.bytes;
    }
    if (!stream && log) stream = kyrconv::convertGym(log->gym).stream;
    if (!stream) {
        song.error = "no stream to compare with: give NAME.kyr or the song it was built from";
        return song;
    }
    const kyrplayer::KyrStream facts = kyrplayer::readStream(*stream);
    song.frames = facts.frameCount;
    song.seconds = static_cast<double>(facts.frameCount) / kyr::FRAMES_PER_SECOND;
    song.streamBytes = static_cast<std::int64_t>(stream->size());
    // A single loop point at frame 0 counts as no loop, just like an empty list.
    song.warnings.noLoop = facts.loopPoints.empty() || (facts.loopPoints.size() == 1 && facts.loopPoints[0] == 0);
    const auto rules = rulesThatVerify(module.bytes, *stream);
    song.verified = rules.has_value();
    BuildOptions options;
    // An unverified module still gets its picture, built with default KeyRules.
    options.keyRules = rules.value_or(kyr::KeyRules{});
    // Without a log, the GYM bytes and the DAC frames go in as empty spans.
    const std::span<const std::uint8_t> gym = log ? std::span<const std::uint8_t>(log->gym) : std::span<const std::uint8_t>();
    const std::span<const std::int64_t> leftOut =
        log ? std::span<const std::int64_t>(log->dacFramesLeftOut) : std::span<const std::int64_t>();
    addPicture(song, song.input, {*stream, module.bytes, gym, leftOut}, options);
    return song;
}

}  // namespace

int writeInfoReport(const std::vector<std::string>& files, const fs::path& dir, bool force, std::ostream& err) {
    std::vector<ReadFile> read;
    for (const auto& file : files) {
        auto bytes = kyr::readWholeFile(file, MAX_REPORT_INPUT_BYTES);
        // Unreadable files are skipped silently here.
        if (!bytes.ok()) continue;  // the info lines said why
        const kyr::InputKind kind = kyr::detectInputKind(bytes.bytes);
        read.push_back({file, kind, std::move(bytes.bytes)});
    }
    std::vector<SongReport> songs;
    std::vector<std::string> stems;
    for (const auto& file : read) {
        // Only modules become songs; stems stays parallel to songs for pictureNames.
        if (file.kind != kyr::InputKind::module) continue;
        songs.push_back(moduleSong(file, read));
        stems.push_back(file.path.stem().string());
    }
    if (songs.empty()) {
        err << "kyr info: --report needs a module (NAME.kyc) among the files\n";
        return 1;
    }
    const auto pictures = pictureNames(stems);
    // Without --force, the first report file that already exists stops the run before anything is
    // written.
    if (!force) {
        const auto existing = existingReportFiles(dir, pictures);
        if (!existing.empty()) {
            err << "kyr info: " << existing.front().string() << " exists already (--force replaces it)\n";
            return 1;
        }
    }
    OptionList options{{"files", ""}};
    // The files list is the given names joined by single spaces.
    for (const auto& file : files) options[0].second += (options[0].second.empty() ? "" : " ") + file;
    options.emplace_back("key rules", "those under which each module replays to its stream");
    return writeAlbumReport(dir, songs, pictures, options, err) ? 0 : 1;
}

}  // namespace kyrbuild
