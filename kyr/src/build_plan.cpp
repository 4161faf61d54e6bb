#include <algorithm>
#include <cstdio>
#include <map>
#include <system_error>

#include "kyrbuild/build.hpp"
#include "kyrformats/gzip.hpp"
#include "kyrformats/vgm_format.hpp"
#include "kyr/input_kind.hpp"

namespace kyrbuild {

namespace {

namespace fs = std::filesystem;

// Enough of a file to tell its kind; a KYR stream without header is told by
// its items, so a larger look sees more of them.
constexpr std::size_t SNIFF_BYTES = 1 << 16;

std::vector<std::uint8_t> firstBytes(const fs::path& path, std::size_t count) {
    std::vector<std::uint8_t> bytes(count);
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) return {};
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), file));
    std::fclose(file);
    return bytes;
}

std::uint32_t le32(const std::vector<std::uint8_t>& bytes, std::size_t pos) {
    if (bytes.size() < pos + 4) return 0;
    return static_cast<std::uint32_t>(bytes[pos]) | static_cast<std::uint32_t>(bytes[pos + 1]) << 8 |
           static_cast<std::uint32_t>(bytes[pos + 2]) << 16 | static_cast<std::uint32_t>(bytes[pos + 3]) << 24;
}

// What a folder search passes over without a word: the files kyr build
// writes itself (modules, and VGMs of YM2203s without a YM2612).
bool isOwnOutput(const std::vector<std::uint8_t>& head, kyr::InputKind kind) {
    if (kind == kyr::InputKind::module) return true;
    if (kind != kyr::InputKind::vgm) return false;
    const std::uint32_t version = le32(head, kyrformats::VGM_VERSION_FIELD);
    return version >= 0x151 && le32(head, kyrformats::VGM_YM2612_CLOCK) == 0 &&
           (le32(head, kyrformats::VGM_YM2203_CLOCK) & kyrformats::VGM_CLOCK_MASK) != 0;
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

}  // namespace

std::vector<SongPlan> planSongs(const std::vector<std::string>& inputs, const BuildOptions& options) {
    std::vector<SongPlan> plans;
    for (const auto& input : inputs) {
        const fs::path path(input);
        std::error_code ec;
        if (fs::is_directory(path, ec)) {
            std::vector<fs::path> files;
            for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
                 !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
                std::error_code statusError;
                if (it->is_regular_file(statusError)) files.push_back(it->path());
            }
            std::sort(files.begin(), files.end());
            if (ec) {
                plans.push_back({path, input, {}, "cannot search the folder: " + ec.message(), 0});
            }
            for (const auto& file : files) {
                const auto head = firstBytes(file, SNIFF_BYTES);
                const kyr::InputKind kind = kyr::detectInputKind(head);
                if (isOwnOutput(head, kind)) continue;
                SongPlan plan{file, file.string(), {}, std::nullopt, songWeight(file, kind)};
                // A larger file may hold a stream whose first look cut an
                // item in two: buildSong reads all of it and decides.
                std::error_code sizeError;
                if ((kind == kyr::InputKind::unknown || kind == kyr::InputKind::empty) &&
                    fs::file_size(file, sizeError) <= head.size()) {
                    plan.refusal = "not a song: neither a VGM, a VGZ, a GYM log nor a KYR stream";
                }
                plans.push_back(std::move(plan));
            }
        } else {
            // A gzip file is told by its first bytes.
            const kyr::InputKind kind = kyr::detectInputKind(firstBytes(path, kyr::GZIP_SIGNATURE.size()));
            plans.push_back({path, input, {}, std::nullopt, songWeight(path, kind)});
        }
    }

    // Outputs: NAME.kyc (and .kyr, .vgm) in the output folder or beside the
    // input; one song per name, and never a name that is another input.
    std::map<fs::path, std::string> ownerOfStem;
    std::vector<fs::path> inputPaths;
    for (const auto& plan : plans) inputPaths.push_back(fs::weakly_canonical(plan.input));
    for (auto& plan : plans) {
        const fs::path folder = options.outputDir ? *options.outputDir : plan.input.parent_path();
        plan.outputStem = folder / withoutLastExtension(plan.input.filename());
        if (plan.refusal) continue;
        const fs::path key = fs::weakly_canonical(plan.outputStem);
        if (const auto owner = ownerOfStem.find(key); owner != ownerOfStem.end()) {
            plan.refusal = "its output " + plan.outputStem.string() + ".kyc is the output of " + owner->second +
                           " too (rename one, or build them into different folders with -o)";
            continue;
        }
        ownerOfStem.emplace(key, plan.label);
        std::vector<std::string> extensions{".kyc"};
        if (options.keepStream) extensions.push_back(".kyr");
        if (options.preview) extensions.push_back(".vgm");
        for (const auto& extension : extensions) {
            const fs::path output = fs::weakly_canonical(fs::path(plan.outputStem).concat(extension));
            if (std::find(inputPaths.begin(), inputPaths.end(), output) != inputPaths.end()) {
                plan.refusal = "its output " + output.string() + " is an input of this run";
                break;
            }
        }
    }
    return plans;
}

}  // namespace kyrbuild
