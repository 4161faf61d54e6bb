/*
 * Expands channel code by replaying each top-level op and copying plain ops into one output, so
 * that back-pointer ops (short and long references and repeat blocks) are replaced by the ops they
 * point at. Expander walks the code once, and replay handles one op, recursing into targets with a
 * Level that limits nesting: a reference target may not itself be a reference, and a repeat block
 * may appear only at top level. The first failure is kept with the position of the top-level op
 * that led to it. fail returns the code size, so every loop stops. A successful expansion ends
 * with an end mark.
 */
#include "kyrpak/expand.hpp"

#include "kyr/channel_code.hpp"

namespace kyrpak {

namespace {

using Pos = long long;

// Where an op is being replayed from; decides which back-pointers it may be.
enum class Level { top, insideRun, referenceTarget };

class Expander {
public:
    Expander(std::span<const std::uint8_t> code, std::size_t maxBytes) : code_(code), maxBytes_(maxBytes) {}

    Expansion run() {
        Pos pos = 0;
        const Pos size = static_cast<Pos>(code_.size());
        while (pos < size && !ended_ && result_.ok()) pos = replay(pos, Level::top, pos);
        // Code that runs out without an end mark fails at the position behind the last op.
        if (!ended_ && result_.ok()) fail(ExpandError::noEndMark, pos);
        return std::move(result_);
    }

private:
    // Replays the op at `pos` and returns the position behind it; `origin`
    // is the top-level op being expanded, named in errors.
    Pos replay(Pos pos, Level level, Pos origin) {
        const Pos size = static_cast<Pos>(code_.size());
        // Reached when a repeat block's count runs past the end of the code.
        if (pos >= size) return fail(ExpandError::truncatedOp, origin);
        const std::uint8_t b = code_[static_cast<std::size_t>(pos)];
        const int length = kyr::opLength(b);
        if (pos + length > size) return fail(ExpandError::truncatedOp, origin);

        if (b == kyr::OP_SHORT_REFERENCE || b == kyr::OP_LONG_REFERENCE) {
            if (level == Level::referenceTarget) return fail(ExpandError::nestingTooDeep, origin);
            const Pos target = kyr::resolveTarget(pos, length, kyr::readOffsetField(code_, static_cast<std::size_t>(pos)));
            // Targets must lie strictly before the op. With the nesting rules this bounds the
            // recursion at three replays: top, inside a run, then a reference target.
            if (target < 0 || target >= pos) return fail(ExpandError::targetOutOfRange, origin);
            // The position behind the target is not used: a reference stands for exactly one op
            // and resumes behind itself.
            replay(target, Level::referenceTarget, origin);
            return pos + length;
        }
        if (b == kyr::OP_REPEAT_BLOCK) {
            if (level != Level::top) return fail(ExpandError::nestingTooDeep, origin);
            // The byte after the op byte is the number of consecutive ops to replay; a count of 0
            // replays nothing.
            const int count = code_[static_cast<std::size_t>(pos) + 1];
            const Pos target = kyr::resolveTarget(pos, length, kyr::readOffsetField(code_, static_cast<std::size_t>(pos)));
            if (target < 0 || target >= pos) return fail(ExpandError::targetOutOfRange, origin);
            Pos at = target;
            // Each replay returns the position behind the op it read, so at walks forward through
            // the run. A reference inside the run is resolved, but at moves only past the
            // reference itself.
            for (int i = 0; i < count && !ended_ && result_.ok(); ++i) at = replay(at, Level::insideRun, origin);
            return pos + length;
        }
        // The size check comes before the copy, so the output never grows past maxBytes.
        if (result_.ops.size() + static_cast<std::size_t>(length) > maxBytes_) {
            return fail(ExpandError::outputTooLarge, origin);
        }
        const auto first = code_.begin() + static_cast<std::ptrdiff_t>(pos);
        result_.ops.insert(result_.ops.end(), first, first + length);
        // An end mark reached through a reference or a run also ends the whole expansion.
        if (b == kyr::OP_END_MARK) ended_ = true;
        return pos + length;
    }

    Pos fail(ExpandError error, Pos origin) {
        // Only the first error is recorded; later calls just return the stop position.
        if (result_.ok()) {
            result_.error = error;
            result_.errorPos = static_cast<std::size_t>(origin);
        }
        return static_cast<Pos>(code_.size());
    }

    std::span<const std::uint8_t> code_;
    std::size_t maxBytes_;
    Expansion result_;
    bool ended_ = false;
};

}  // namespace

std::string_view expandErrorMessage(ExpandError error) {
    switch (error) {
        case ExpandError::none: return "no error";
        case ExpandError::targetOutOfRange: return "back-pointer target out of range";
        case ExpandError::truncatedOp: return "op cut short by the end of the code";
        case ExpandError::nestingTooDeep: return "back-pointers nested too deep";
        case ExpandError::noEndMark: return "no end mark";
        case ExpandError::outputTooLarge: return "expansion too large";
    }
    return "unknown error";
}

Expansion expandChannelCode(std::span<const std::uint8_t> code, std::size_t maxBytes) {
    return Expander(code, maxBytes).run();
}

}  // namespace kyrpak
