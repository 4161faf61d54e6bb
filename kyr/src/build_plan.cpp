#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "kyr/file_io.hpp"
#include "kyr/input_kind.hpp"
#include "kyrbuild/build.hpp"
#include "kyrformats/gzip.hpp"
#include "kyrformats/vgm_format.hpp"

namespace kyrbuild {

namespace {

namespace fs = std::filesystem;

// Enough of a file to tell its kind; a KYR stream without header is told by
// its items, so a larger look sees more of them.
constexpr std::size_t SNIFF_BYTES = 1 << 16;

constexpr const char* NOT_A_SONG = "not a song: neither a VGM, a VGZ, a GYM log nor a KYR stream";

// The first bytes of a file (fewer when it is shorter or cannot be read:
// buildSong reads it again and names the fault).
std::vector<std::uint8_t> firstBytes(const fs::path& path, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    kyr::InputFile file(path);
    bytes.resize(file.read(bytes));
    return bytes;
}

std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t pos) {
    if (bytes.size() < pos + 4) return 0;
    return static_cast<std::uint32_t>(bytes[pos]) | static_cast<std::uint32_t>(bytes[pos + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[pos + 2]) << 16 | static_cast<std::uint32_t>(bytes[pos + 3]) << 24;
}

// A VGM of YM2203s without a YM2612: a preview kyr build or kyr2vgm wrote.
bool isTwoYm2203Vgm(const std::vector<std::uint8_t>& head, kyr::InputKind kind) {
    if (kind != kyr::InputKind::vgm) return false;
    const std::uint32_t version = le32(head, kyrformats::VGM_VERSION_FIELD);
    return version >= 0x151 && le32(head, kyrformats::VGM_YM2612_CLOCK) == 0 &&
           (le32(head, kyrformats::VGM_YM2203_CLOCK) & kyrformats::VGM_CLOCK_MASK) != 0;
}

bool isSongSource(kyr::InputKind kind) {
    return kind == kyr::InputKind::vgm || kind == kyr::InputKind::gzip || kind == kyr::InputKind::gymLog ||
           kind == kyr::InputKind::rawGymLog;
}

// About how much work a song is: its size, a gzip file's counted as the VGM
// it holds (these shrink about five times).
std::uint64_t songWeight(const fs::path& file, kyr::InputKind kind) {
    constexpr std::uint64_t GZIP_RATIO = 5;
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) return 0;
    return static_cast<std::uint64_t>(size) * (kind == kyr::InputKind::gzip ? GZIP_RATIO : 1);
}

std::string withoutLastExtension(const fs::path& name) {
    return name.has_extension() ? name.stem().string() : name.filename().string();
}

// A file found by the folder search, and the subfolder its outputs go to under -o.
struct FoundFile {
    fs::path path;
    fs::path subfolder;
    std::string label;
    kyr::InputKind kind;
    std::uint64_t size = 0;
    std::size_t headSize = 0;
    bool ownOutput = false;
};

void searchFolder(const fs::path& folder, const std::string& labelPrefix, BuildPlan& plan,
                  std::vector<FoundFile>& songs) {
    std::vector<fs::path> paths;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(folder, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        std::error_code statusError;
        if (it->is_regular_file(statusError)) paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    if (ec) {
        plan.songs.push_back({folder, labelPrefix.empty() ? folder.string() : labelPrefix, {},
                              "cannot search the folder: " + ec.message(), 0});
    }
    std::vector<FoundFile> found;
    std::set<fs::path> songStems;  // folder/stem of every song source, to know its stream beside it
    for (const auto& path : paths) {
        const auto head = firstBytes(path, SNIFF_BYTES);
        FoundFile file;
        file.path = path;
        const fs::path relative = path.lexically_relative(folder);
        file.subfolder = relative.parent_path();
        file.label = labelPrefix.empty() ? relative.string() : (fs::path(labelPrefix) / relative).string();
        file.kind = kyr::detectInputKind(head);
        std::error_code sizeError;
        file.size = fs::file_size(path, sizeError);
        file.headSize = head.size();
        file.ownOutput = file.kind == kyr::InputKind::module || isTwoYm2203Vgm(head, file.kind);
        if (isSongSource(file.kind)) songStems.insert(path.parent_path() / withoutLastExtension(path.filename()));
        found.push_back(std::move(file));
    }
    for (auto& file : found) {
        if (file.ownOutput) continue;
        if (file.kind == kyr::InputKind::kyrStream && file.path.extension() == outputSuffix(OutputKind::stream) &&
            songStems.count(file.path.parent_path() / file.path.stem()) > 0) {
            continue;  // the stream kept beside its song
        }
        // A larger file may hold a stream whose first look cut an item in
        // two: buildSong reads all of it and decides.
        if ((file.kind == kyr::InputKind::unknown || file.kind == kyr::InputKind::empty) && file.size <= file.headSize) {
            plan.passedOver.push_back({file.label, "not a song"});
            continue;
        }
        songs.push_back(std::move(file));
    }
}

}  // namespace

std::string_view outputSuffix(OutputKind kind) {
    switch (kind) {
        case OutputKind::module: return ".kyc";
        case OutputKind::stream: return ".kyr";
        case OutputKind::preview: return ".preview.vgm";
    }
    return "";
}

std::vector<SongOutput> songOutputs(const fs::path& stem, const BuildOptions& options) {
    std::vector<SongOutput> outputs;
    auto add = [&](OutputKind kind) { outputs.push_back({kind, fs::path(stem).concat(outputSuffix(kind))}); };
    add(OutputKind::module);
    if (options.keepStream) add(OutputKind::stream);
    if (options.preview) add(OutputKind::preview);
    return outputs;
}

BuildPlan planSongs(const std::vector<std::string>& inputs, const BuildOptions& options) {
    BuildPlan plan;
    std::vector<FoundFile> songs;
    for (const auto& input : inputs) {
        const fs::path path(input);
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            searchFolder(path, inputs.size() == 1 ? "" : input, plan, songs);
        } else {
            // A gzip file is told by its first bytes.
            const kyr::InputKind kind = kyr::detectInputKind(firstBytes(path, kyr::GZIP_SIGNATURE.size()));
            songs.push_back({path, {}, input, kind, 0, 0, false});
        }
    }

    // Outputs: NAME.kyc (and .kyr, .preview.vgm) in the output folder or
    // beside the input; one song per name, and never a name that is another input.
    std::map<fs::path, std::string> ownerOfStem;
    std::set<fs::path> inputPaths;
    for (const auto& song : songs) inputPaths.insert(fs::weakly_canonical(song.path));
    for (auto& song : songs) {
        SongPlan songPlan{song.path, song.label, {}, std::nullopt, songWeight(song.path, song.kind)};
        const fs::path folder = options.outputDir ? *options.outputDir / song.subfolder : song.path.parent_path();
        const fs::path stem = folder / withoutLastExtension(song.path.filename());
        songPlan.outputs = songOutputs(stem, options);
        const fs::path key = fs::weakly_canonical(stem);
        if (const auto owner = ownerOfStem.find(key); owner != ownerOfStem.end()) {
            songPlan.refusal = "its output " + songPlan.outputs.front().path.string() + " is the output of " +
                               owner->second + " too (rename one, or build them into different folders with -o)";
        } else {
            ownerOfStem.emplace(key, song.label);
        }
        const fs::path self = fs::weakly_canonical(song.path);
        for (auto output = songPlan.outputs.begin(); output != songPlan.outputs.end() && !songPlan.refusal;) {
            const fs::path target = fs::weakly_canonical(output->path);
            if (target == self && output->kind == OutputKind::stream && !options.overrides.any()) {
                // A stream kept beside itself: the input is that stream already.
                output = songPlan.outputs.erase(output);
                continue;
            }
            if (inputPaths.count(target) > 0) {
                songPlan.refusal = "its output " + output->path.string() + " is " +
                                   (target == self ? "the input itself (build it into another folder with -o)"
                                                   : "an input of this run");
            }
            ++output;
        }
        plan.songs.push_back(std::move(songPlan));
    }
    return plan;
}

}  // namespace kyrbuild
