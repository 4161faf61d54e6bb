/*
 * Checks moduleName on a table of inputs. Text after the last dot becomes kyc when it is three
 * characters or fewer, even if it holds a backslash. Longer text, or no dot, gets .kyc appended.
 */
#include <gtest/gtest.h>

#include "kyrpak/module.hpp"

TEST(ModuleName, FollowsTheLastDotRule) {
    const std::pair<const char*, const char*> cases[] = {
        {"song.kyd", "song.kyc"},
        {"song.mid.kyr", "song.mid.kyc"},
        {"song", "song.kyc"},
        {"song.", "song.kyc"},
        {"song.data", "song.data.kyc"},
        {"out.kyr", "out.kyc"},
        {"a.b\\song", "a.b\\song.kyc"},
        {"d.x\\a", "d.kyc"},
        {"music/album.v2/track", "music/album.v2/track.kyc"},
        {"music/tune.kyr", "music/tune.kyc"},
        {".kyr", ".kyc"},
    };
    for (const auto& [input, expected] : cases) EXPECT_EQ(kyrpak::moduleName(input), expected) << input;
}
