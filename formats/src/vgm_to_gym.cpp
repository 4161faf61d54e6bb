#include "kyrformats/vgm_to_gym.hpp"

#include <algorithm>

#include "kyrformats/dac_stream.hpp"
#include "kyr/ym_registers.hpp"
#include "kyrformats/gzip.hpp"
#include "kyrformats/text.hpp"
#include "kyrformats/vgm_format.hpp"
#include "kyrformats/vgm_reader.hpp"

namespace kyrformats {

namespace {

// A GYM grows by one byte per 735 samples of waiting; a hostile wait run must
// not make it grow without bound.
constexpr std::size_t MAX_GYM_OUTPUT_SIZE = std::size_t{256} << 20;

void putText(std::vector<std::uint8_t>& header, std::size_t field, std::string_view text) {
    const std::string cut = truncateUtf8(text, kyr::GYM_TEXT_FIELD_SIZE - 1);  // room for the terminator
    std::copy(cut.begin(), cut.end(), header.begin() + static_cast<std::ptrdiff_t>(field));
}

bool isGenesisChip(const VgmChip& chip) {
    return (chip.name == "YM2612" || chip.name == "SN76489") && !chip.second;
}

// A chip a GYM cannot hold, as the refusal names it.
std::string otherChipName(const VgmChip& chip) {
    if (chip.name == "SN76489" && chip.second && chip.variant) return "T6W28 (a NeoGeo Pocket pair of SN76489s)";
    if (chip.second && (chip.name == "YM2612" || chip.name == "SN76489")) return "second " + chip.name;
    return chip.name;
}

std::string joinNames(const std::vector<VgmChip>& chips) {
    std::string text;
    for (std::size_t i = 0; i < chips.size(); ++i) {
        if (i > 0) text += i + 1 == chips.size() ? " and " : ", ";
        text += otherChipName(chips[i]);
    }
    return text;
}

// The chips of the header must be those of a Genesis log: one YM2612, one SN76489.
VgmToGymError checkChips(const VgmHeader& header, VgmToGymErrorDetail& detail) {
    for (const auto& chip : header.chips) {
        if (!isGenesisChip(chip)) detail.chips.push_back(chip);
    }
    if (!detail.chips.empty()) return VgmToGymError::otherChips;
    if (header.chips.empty()) return VgmToGymError::noChips;
    return VgmToGymError::none;
}

// What of the DAC streams did not reach the GYM, and why.
void addStreamNotes(const DacStreamProblems& problems, std::vector<std::string>& notes) {
    const auto note = [&](std::int64_t count, const std::string& what) {
        if (count > 0) notes.push_back(std::to_string(count) + " DAC stream " + what);
    };
    note(problems.otherChip, "starts for another chip than the YM2612 skipped");
    note(problems.notSetUp, "starts before the stream was set up (0x90, 0x91) skipped");
    note(problems.otherBank, "starts with data other than YM2612 PCM (data block type 0) skipped");
    note(problems.badRate, "starts at a rate of 0 Hz or above " + std::to_string(MAX_DAC_STREAM_RATE) + " Hz skipped");
    note(problems.missingBlock, "starts of a data block that is not there skipped");
    note(problems.beyondData, "runs cut short where their data ended");
}

}  // namespace

std::string vgmToGymErrorMessage(VgmToGymError error, const VgmToGymErrorDetail& detail) {
    switch (error) {
        case VgmToGymError::none: return "no error";
        case VgmToGymError::cannotDecompress:
            return "cannot decompress: " + inflateErrorMessage(detail.inflate, detail.inflateDetail);
        case VgmToGymError::unreadableVgm: return vgmReadErrorMessage(detail.read, detail.readDetail);
        case VgmToGymError::otherChips:
            return "the VGM uses a " + joinNames(detail.chips) + "; a GYM holds only one YM2612 and one SN76489";
        case VgmToGymError::noChips: return "the VGM declares neither a YM2612 nor an SN76489";
        case VgmToGymError::gymTooLarge: return "the GYM would exceed " + std::to_string(detail.limit >> 20) + " MiB";
    }
    return "unknown error";
}

std::vector<std::uint8_t> gymHeader(std::string_view song, std::string_view game) {
    std::vector<std::uint8_t> header(kyr::GYM_HEADER_SIZE, 0);
    std::copy(kyr::GYM_MAGIC.begin(), kyr::GYM_MAGIC.end(), header.begin());
    putText(header, kyr::GYM_SONG_FIELD, song);
    putText(header, kyr::GYM_GAME_FIELD, game);
    return header;
}

namespace {

// The VGM's commands written as GYM commands, one wait per frame crossed.
// Its state is the conversion being made, the DAC streams and the two facts
// the writes depend on: the waits before the first write and the port the
// last write went to.
class GymWriter {
public:
    GymWriter(std::span<const std::uint8_t> vgm, const VgmHeader& header, const GymOptions& options,
              GymConversion& out)
        : vgm_(vgm), header_(header), options_(options), out_(out), reader_(vgm, header) {}

    // Every command; false when the GYM grew too large or the VGM is damaged
    // (out.error says which).
    bool writeCommands();
    // The end of the log: the streams' last writes, a last part frame, the loop frame in the stream.
    bool finish();
    // What the user should know about the result.
    void addNotes();

private:
    void putPortWrite(int port, std::uint8_t reg, std::uint8_t value);
    void putStreamWrites(std::uint64_t limit);
    void putCommand(const VgmCommand& command);
    bool closeFramesTo(std::uint64_t reached);
    bool tooLarge();

    std::span<const std::uint8_t> vgm_;
    const VgmHeader& header_;
    const GymOptions& options_;
    GymConversion& out_;
    VgmCommandReader reader_;
    DacStreams streams_;
    std::vector<DacStreamWrite> streamWrites_;
    std::int64_t leadingWaits_ = -1;  // waits before the first write, once known
    bool loopFound_ = false;
    int portOfLastWrite_ = 0;  // since the last wait: the chip kyrconv has selected
};

void GymWriter::putPortWrite(int port, std::uint8_t reg, std::uint8_t value) {
    if (!options_.dacBytes && port == 0 && reg == kyr::YM2612_DAC_DATA && leadingWaits_ >= 0 && portOfLastWrite_ == 0) {
        ++out_.dacWritesLeftOut;
        if (out_.dacFramesLeftOut.empty() || out_.dacFramesLeftOut.back() != out_.frames) {
            out_.dacFramesLeftOut.push_back(out_.frames);
        }
        return;
    }
    out_.gym.insert(out_.gym.end(), {port == 0 ? kyr::GYM_PORT0_WRITE : kyr::GYM_PORT1_WRITE, reg, value});
    portOfLastWrite_ = port;
}

// The DAC stream writes due before sample `limit`, each in the frame of its time.
void GymWriter::putStreamWrites(std::uint64_t limit) {
    if (!options_.dacStreams) return;
    streamWrites_.clear();
    streams_.writesBefore(limit, reader_.pcmBank(), streamWrites_);
    for (const auto& w : streamWrites_) {
        putPortWrite(w.port, w.reg, w.value);
        if (leadingWaits_ < 0) leadingWaits_ = out_.frames;
    }
    out_.portWrites += static_cast<std::int64_t>(streamWrites_.size());
    out_.dacStreamWrites += static_cast<std::int64_t>(streamWrites_.size());
}

bool GymWriter::tooLarge() {
    // As large as the whole log would be, DAC writes left out or not.
    if (out_.gym.size() + 3 * static_cast<std::uint64_t>(out_.dacWritesLeftOut) <= MAX_GYM_OUTPUT_SIZE) return false;
    out_.error = VgmToGymError::gymTooLarge;
    out_.errorDetail.limit = MAX_GYM_OUTPUT_SIZE;
    out_.gym.clear();
    return true;
}

void GymWriter::putCommand(const VgmCommand& command) {
    const std::uint8_t c = command.code;
    bool wrote = true;
    if (c == VGM_YM2612_PORT0_WRITE || c == VGM_YM2612_PORT1_WRITE) {
        putPortWrite(c == VGM_YM2612_PORT0_WRITE ? 0 : 1, command.reg, command.value);
        ++out_.portWrites;
    } else if (c == VGM_SN76489_WRITE) {
        out_.gym.insert(out_.gym.end(), {kyr::GYM_PSG_WRITE, command.value});
        ++out_.psgWrites;
    } else if (c >= VGM_DAC_WRITE_BASE && c <= VGM_DAC_WRITE_LAST) {
        if (command.hasDacByte) {
            putPortWrite(0, kyr::YM2612_DAC_DATA, command.value);
            ++out_.portWrites;
            ++out_.dacWrites;
        } else {
            ++out_.dacBytesMissing;
            wrote = false;
        }
    } else {
        wrote = false;
        const bool known =
            command.waitSamples > 0 || c == VGM_WAIT || c == VGM_END || c == VGM_DATA_BLOCK || c == VGM_PCM_SEEK;
        if (c >= VGM_DAC_STREAM_FIRST && c <= VGM_DAC_STREAM_LAST) {
            ++out_.dacStreamCommands;
            if (options_.dacStreams) {
                streams_.command(vgm_.subspan(command.offset, command.length), command.time, reader_.pcmBlockStarts(),
                                 reader_.pcmBank().size());
            }
        } else if (!known) {
            ++out_.skippedCommands;
        }
    }
    if (wrote && leadingWaits_ < 0) leadingWaits_ = out_.frames;
}

// The wait that reaches sample `reached` closes every frame boundary it crosses.
bool GymWriter::closeFramesTo(std::uint64_t reached) {
    while (static_cast<std::uint64_t>(out_.frames) < reached / SAMPLES_PER_FRAME) {
        putStreamWrites(static_cast<std::uint64_t>(out_.frames + 1) * SAMPLES_PER_FRAME);
        out_.gym.push_back(kyr::GYM_WAIT);
        portOfLastWrite_ = 0;
        ++out_.frames;
        if (tooLarge()) return false;
    }
    return !tooLarge();
}

bool GymWriter::writeCommands() {
    VgmCommand command;
    while (reader_.next(command)) {
        if (header_.loops() && command.offset == header_.loopStart) {
            out_.loopFrame = static_cast<std::int64_t>(command.time / SAMPLES_PER_FRAME);
            loopFound_ = true;
        }
        // A stream write at the time of a command comes after it: the player
        // takes the commands of a sample before it renders the sample.
        putStreamWrites(command.time);
        putCommand(command);
        // Writes up to here belong to the frame of their time.
        if (!closeFramesTo(command.time + command.waitSamples)) return false;
    }
    if (reader_.error() != VgmReadError::none) {
        out_.error = VgmToGymError::unreadableVgm;
        out_.errorDetail.read = reader_.error();
        out_.errorDetail.readDetail = reader_.errorDetail();
        out_.gym.clear();
        return false;
    }
    return true;
}

bool GymWriter::finish() {
    out_.samples = reader_.time();
    // The end of the log stops every stream.
    putStreamWrites(out_.samples);
    if (tooLarge()) return false;
    // A last part frame still gets its wait, so that the GYM lasts at least as long as the VGM.
    if (out_.samples % SAMPLES_PER_FRAME != 0) {
        out_.gym.push_back(kyr::GYM_WAIT);
        ++out_.frames;
    }
    if (out_.loopFrame && !options_.raw && leadingWaits_ >= 0) {
        out_.kyrconvLoopFrame = kyr::gymStreamFrame(*out_.loopFrame, leadingWaits_);
    }
    return true;
}

void GymWriter::addNotes() {
    auto& notes = out_.notes;
    if (header_.loops() && !loopFound_) notes.push_back("the loop offset does not point at a command; no loop frame");
    if (!reader_.endCommandSeen()) notes.push_back("no end command (0x66): read to the end of the data");
    // Loggers often count one sample more or less than their waits; that
    // changes nothing in a GYM. A different number of frames is worth a word.
    const std::uint64_t headerFrames = (std::uint64_t{header_.totalSamples} + SAMPLES_PER_FRAME - 1) / SAMPLES_PER_FRAME;
    if (headerFrames != static_cast<std::uint64_t>(out_.frames)) {
        notes.push_back("the header gives " + std::to_string(header_.totalSamples) + " samples (" +
                        std::to_string(headerFrames) + " frames), the waits add up to " + std::to_string(out_.samples) +
                        " (" + std::to_string(out_.frames) +
                        " frames): the GYM follows the waits, as players do; only a length shown from the header differs");
    }
    if (out_.dacStreamCommands > 0) {
        if (!options_.dacStreams) {
            notes.push_back(std::to_string(out_.dacStreamCommands) +
                            " DAC stream commands (0x90-0x95) skipped: streamed samples are not in the GYM");
        } else {
            notes.push_back(std::to_string(out_.dacStreamWrites) + " DAC writes made from " +
                            std::to_string(out_.dacStreamCommands) + " DAC stream commands (0x90-0x95)");
            addStreamNotes(streams_.problems(), notes);
        }
    }
    if (out_.dacBytesMissing > 0) {
        notes.push_back(std::to_string(out_.dacBytesMissing) + " DAC writes (0x8n) beyond the PCM data: not written");
    }
    if (out_.skippedCommands > 0) {
        notes.push_back(std::to_string(out_.skippedCommands) + " commands for other chips or settings skipped");
    }
}

}  // namespace

GymConversion vgmToGym(std::span<const std::uint8_t> file, const GymOptions& options) {
    GymConversion out;
    InflateResult inflated;
    std::span<const std::uint8_t> vgm = file;
    if (isGzip(file)) {
        inflated = inflateGzip(file);
        if (!inflated.ok()) {
            out.error = VgmToGymError::cannotDecompress;
            out.errorDetail.inflate = inflated.error;
            out.errorDetail.inflateDetail = std::move(inflated.errorDetail);
            return out;
        }
        out.compressed = true;
        vgm = inflated.bytes;
    }
    const auto headerResult = readVgmHeader(vgm);
    if (!headerResult.ok()) {
        out.error = VgmToGymError::unreadableVgm;
        out.errorDetail.read = headerResult.error;
        out.errorDetail.readDetail = headerResult.errorDetail;
        return out;
    }
    const VgmHeader& header = *headerResult.header;
    out.version = header.version;
    out.error = checkChips(header, out.errorDetail);
    if (!out.ok()) return out;

    const Gd3Tag gd3 = readGd3(vgm, header);
    out.tag = gd3;
    out.hasYm2612 = header.chip("YM2612") != nullptr;
    out.song = truncateUtf8(gd3.pick(GD3_TRACK), kyr::GYM_TEXT_FIELD_SIZE - 1);
    out.game = truncateUtf8(gd3.pick(GD3_GAME), kyr::GYM_TEXT_FIELD_SIZE - 1);
    if (!options.raw) out.gym = gymHeader(out.song, out.game);

    GymWriter writer(vgm, header, options, out);
    if (!writer.writeCommands() || !writer.finish()) return out;
    writer.addNotes();
    return out;
}

}  // namespace kyrformats
