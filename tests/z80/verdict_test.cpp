// Whether a module is sound, as each part of the system judges it: `kyr
// info`, `kyrdump module`, the portable player's check and the hand-written
// player's check agree on every damaged module (the module fuzz seeds and
// changes to the every-op fixture), and on both verdicts.
#include <gtest/gtest.h>

#include <sstream>

#include "asm_run.hpp"
#include "fixtures.hpp"
#include "kyrbuild/info.hpp"
#include "kyrdump/dump.hpp"
#include "kyrplay.h"
#include "player_support.hpp"
#include "test_support.hpp"

namespace {

using namespace targettest;

TEST(ModuleVerdicts, KyrInfoKyrdumpAndBothChecksAgreeOnDamagedModules) {
    std::vector<Bytes> modules = fuzzSeedModules();
    for (Bytes& module : mutatedModules(everyOpModule(), 200, 29)) modules.push_back(std::move(module));
    const kyrz80run::PlayerBuild build = kyrz80run::loadPlayerBuild("ports_poll");
    ASSERT_TRUE(build.ok()) << build.error;
    const kyrtest::ScratchDir dir;
    int sound = 0;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        const Bytes& module = modules[i];
        if (module.size() > kyrz80run::MAX_MODULE_BYTES) continue;
        HostPlayer portable;
        const bool portableAccepts = portable.check(module) == KYRPLAY_OK;
        kyrz80run::AsmPlayer handWritten(build, kyrz80run::machineFor(false), module);
        const bool handWrittenAccepts = handWritten.check() == kyrz80run::STATUS_OK;
        kyrtest::writeFile(dir / "module.kyc", module);
        const kyrbuild::FileInfo info = kyrbuild::describeFile(dir / "module.kyc");
        std::ostringstream listing;
        const bool dumpAccepts = kyrdump::listModule(module, "module.kyc", listing) == kyrdump::EXIT_OK;
        EXPECT_EQ(handWrittenAccepts, portableAccepts) << "module " << i;
        EXPECT_EQ(info.known, portableAccepts) << "module " << i << ":\n" << info.text;
        EXPECT_EQ(dumpAccepts, portableAccepts) << "module " << i << ":\n" << listing.str();
        sound += portableAccepts ? 1 : 0;
    }
    EXPECT_GT(sound, 20);
    EXPECT_LT(sound, static_cast<int>(modules.size()) - 20);
}

}  // namespace
