// The rules of kyrpak's channel code, one small code per rule.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "kyr/channel_code.hpp"
#include "kyrpak/code_rules.hpp"
#include "test_support.hpp"

namespace {

using kyrtest::Bytes;
using kyrtest::bytes;

// Op byte 0x01 has F 1 and no pairs, so it is 3 bytes long, the shortest op a reference may point
// at.
const Bytes FREQUENCY_OP = bytes({0x01, 0x12, 0x34});  // a literal op of 3 bytes

Bytes longReference(int distance) {
    Bytes out;
    kyr::appendLongReference(out, distance);
    return out;
}

Bytes shortReference(int distance) {
    Bytes out;
    kyr::appendShortReference(out, distance);
    return out;
}

Bytes repeatBlock(int count, int distance) {
    Bytes out;
    kyr::appendRepeatBlock(out, static_cast<std::uint8_t>(count), distance);
    return out;
}

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

const Bytes END = bytes({kyr::OP_END_MARK});

struct RuleCase {
    const char* name;
    Bytes code;
    const char* broken;  // nullptr: the code keeps every rule
    // This is the byte offset of the op that breaks the rule; for a missing end mark it is the
    // code's length.
    std::size_t position;
};

class FindRuleBreak : public testing::TestWithParam<RuleCase> {};

// A case with no broken rule must pass findRuleBreak; otherwise the first break found must match
// both its text and its position.
TEST_P(FindRuleBreak, NamesTheFirstRuleBrokenAndWhere) {
    const auto& c = GetParam();
    const auto rule = kyrpak::findRuleBreak(c.code);
    if (c.broken == nullptr) {
        // The streamed message is built only when the check fails, that is when rule holds a
        // value, so the dereference happens only then.
        EXPECT_FALSE(rule) << rule->what << " at " << rule->position;
        return;
    }
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->what, c.broken);
    EXPECT_EQ(rule->position, c.position);
}

// The positions trace the ops. In target_inside_an_op, the long reference at 3 going back 2 lands
// on byte 1 of the 3-byte op. In reference_to_a_reference, the second reference at 6 reaches the
// first one at 3. In block_over_a_block, the block at 7 goes back 7 to byte 0, and its two ops
// include the block at 3.
INSTANTIATE_TEST_SUITE_P(
    Cases, FindRuleBreak,
    testing::Values(
        RuleCase{"references_and_a_block", join({FREQUENCY_OP, bytes({0x00}), longReference(4), shortReference(7),
                                                 repeatBlock(2, 9), END}),
                 nullptr, 0},
        RuleCase{"empty", {}, "the code does not end with its end mark", 0},
        RuleCase{"no_end_mark", bytes({0x00, 0x00}), "the code does not end with its end mark", 2},
        RuleCase{"op_cut_short", join({bytes({0x00}), bytes({0x01, 0x12})}), "op cut short by the end of the code", 1},
        RuleCase{"end_mark_before_the_end", join({bytes({0x00}), END, bytes({0x00}), END}),
                 "end mark before the end of the code", 1},
        RuleCase{"target_before_the_code", join({longReference(1), END}), "target out of reach", 0},
        RuleCase{"target_inside_an_op", join({FREQUENCY_OP, longReference(2), END}), "target inside an op", 3},
        RuleCase{"reference_to_a_reference", join({FREQUENCY_OP, longReference(3), longReference(3), END}),
                 "reference to a back-pointing op", 6},
        RuleCase{"reference_to_a_short_op", join({bytes({0x00}), shortReference(1), END}),
                 "reference to an op shorter than 3 bytes", 1},
        RuleCase{"block_of_no_ops", join({FREQUENCY_OP, repeatBlock(0, 3), END}), "repeat block of 0 ops", 3},
        RuleCase{"block_reaching_itself", join({FREQUENCY_OP, repeatBlock(2, 3), END}),
                 "repeat block replays ops at or behind itself", 3},
        RuleCase{"block_over_a_block", join({FREQUENCY_OP, repeatBlock(1, 3), repeatBlock(2, 7), END}),
                 "repeat block inside a repeated run", 7}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
