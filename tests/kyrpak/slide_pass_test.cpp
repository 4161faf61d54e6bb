/*
 * Tests slidePass. It turns a frequency op 01 hh ll into one byte when the last frequency seen has
 * the same high byte and the low byte moved by -16 to +15, mod 256. The cases show that byte as D0
 * plus the step: +15 gives DF, -16 gives C0, and F8 to 05 gives DD. Each slide saves two bytes.
 * The table also checks how frequencies are tracked across waits, marks, register pairs and key
 * ops, and what goes to Statistics and the console. Other tests show that counters add onto
 * existing values and that an op cut short by the end of the input is dropped.
 */
#include <gtest/gtest.h>

#include <string>

#include "kyrpak/passes.hpp"
#include "test_support.hpp"

namespace {

using namespace kyrpak;
using kyrtest::bytes;
using kyrtest::Bytes;
using kyrtest::hex;

TEST(SlidePass, FrequencySteps) {
    const struct {
        const char* name;
        Bytes in;
        const char* out;
        int slides;
        int otherLowFreqs;
        const char* console;
    } cases[] = {
        {"+15", bytes({0x01, 0x22, 0x10, 0x01, 0x22, 0x1F}), "01 22 10 DF", 1, 0, ""},
        {"+16 is too far", bytes({0x01, 0x22, 0x10, 0x01, 0x22, 0x20}), "01 22 10 01 22 20", 0, 1, ""},
        {"-16", bytes({0x01, 0x22, 0x20, 0x01, 0x22, 0x10}), "01 22 20 C0", 1, 0, ""},
        {"-17 is too far", bytes({0x01, 0x22, 0x20, 0x01, 0x22, 0x0F}), "01 22 20 01 22 0F", 0, 1, ""},
        {"low byte wraps", bytes({0x01, 0x22, 0xF8, 0x01, 0x22, 0x05}), "01 22 F8 DD", 1, 0, ""},
        {"low byte wraps down", bytes({0x01, 0x22, 0x05, 0x01, 0x22, 0xF5}), "01 22 05 C0", 1, 0, ""},
        {"other high byte", bytes({0x01, 0x22, 0x10, 0x01, 0x23, 0x11}), "01 22 10 01 23 11", 0, 0, ""},
        {"step 0 is reported and kept whole", bytes({0x01, 0x22, 0x10, 0x01, 0x22, 0x10}),
         "01 22 10 01 22 10", 0, 0, "="},
        {"first frequency after waits and mark", bytes({0x00, 0x7E, 0xE0, 0x01, 0x22, 0x10}),
         "00 7E E0 01 22 10", 0, 0, ""},
        {"slides chain on the slid value", bytes({0x01, 0x22, 0x10, 0x01, 0x22, 0x12, 0x01, 0x22, 0x14}),
         "01 22 10 D2 D2", 2, 0, ""},
        {"against a frame op with registers",
         bytes({0x03, 0x22, 0x10, 0x30, 0x01, 0x01, 0x22, 0x12}), "03 22 10 30 01 D2", 1, 0, ""},
        {"against a key op with frequency", bytes({0x81, 0x22, 0x10, 0x01, 0x22, 0x0F}), "81 22 10 CF", 1, 0, ""},
        {"waits, mark and register ops between",
         bytes({0x01, 0x22, 0x10, 0x7E, 0xE0, 0x00, 0x42, 0x30, 0x01, 0xFE, 0x01, 0x22, 0x11}),
         "01 22 10 7E E0 00 42 30 01 FE D1", 1, 0, ""},
        {"pair bytes are not ops", bytes({0x01, 0x22, 0x11, 0x04, 0x30, 0x01, 0x01, 0x01, 0x01, 0x22, 0x10}),
         "01 22 11 04 30 01 01 01 CF", 1, 0, ""},
        {"frequency inside pairs is no frequency",
         bytes({0x01, 0x22, 0x10, 0x02, 0x01, 0x22, 0x01, 0x22, 0x11}), "01 22 10 02 01 22 D1", 1, 0, ""},
        {"widest frame op", [] {
             // A frame op 3F carrying frequency 22 10 and 31 register pairs, then frequency 22 11,
             // which must slide against it. Only the size of the output is checked.
             Bytes op = bytes({0x3F, 0x22, 0x10});
             for (int i = 0; i < 31; ++i) op.insert(op.end(), {0x01, 0x01});
             op.insert(op.end(), {0x01, 0x22, 0x11, 0x7F});
             return op;
         }(),
         "", 1, 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Statistics stats;
        StringConsole console;
        const Bytes out = slidePass(c.in, stats, console);
        // An empty expected string means only the size and the counters are checked.
        if (*c.out != '\0') {
            EXPECT_EQ(hex(out), c.out);
        }
        // Each slide removes two bytes. The chain case has 9 bytes in and 2 slides, so 5 bytes
        // come out.
        EXPECT_EQ(out.size(), c.in.size() - 2 * static_cast<std::size_t>(c.slides));
        EXPECT_EQ(stats.slides, c.slides);
        EXPECT_EQ(stats.pass2Economy, 2 * c.slides);
        // otherLowFreqs counts frequencies with the same high byte whose step is out of range. A
        // different high byte, or a step of 0, counts neither here nor in slides.
        EXPECT_EQ(stats.otherLowFreqs, c.otherLowFreqs);
        // Only a step of 0 prints anything: "=", with the op kept whole.
        EXPECT_EQ(console.out, c.console);
    }
}

// Counters are added to, not reset. Here 10 to 11 slides, and 11 to 40 has the same high byte but
// is too far, so it adds one to otherLowFreqs.
TEST(SlidePass, CountersRunOn) {
    Statistics stats;
    stats.slides = 5;
    stats.pass2Economy = 10;
    stats.otherLowFreqs = 3;
    StringConsole console;
    slidePass(bytes({0x01, 0x22, 0x10, 0x01, 0x22, 0x11, 0x01, 0x22, 0x40, 0x7F}), stats, console);
    EXPECT_EQ(stats.slides, 6);
    EXPECT_EQ(stats.pass2Economy, 12);
    EXPECT_EQ(stats.otherLowFreqs, 4);
}

// Whatever complete ops precede the cut are kept, and the partial op is dropped without a console
// report.
TEST(SlidePass, InputEndingInsideAnOpDropsIt) {
    const struct {
        Bytes in;
        const char* out;
    } cases[] = {
        {bytes({}), ""},
        {bytes({0x01, 0x22, 0x10, 0x01, 0x22}), "01 22 10"},
        {bytes({0x01, 0x22, 0x10, 0x01}), "01 22 10"},
        {bytes({0x7E, 0x03, 0x22, 0x10, 0x30}), "7E"},
        {bytes({0x00, 0x04, 0x30, 0x01, 0x34}), "00"},
        {bytes({0x3F, 0x22}), ""},
    };
    for (const auto& c : cases) {
        Statistics stats;
        StringConsole console;
        EXPECT_EQ(hex(slidePass(c.in, stats, console)), c.out) << hex(c.in);
        EXPECT_EQ(console.out, "");  // no read beyond the first one at the end
        EXPECT_EQ(stats.slides, 0);
    }
}

}  // namespace
