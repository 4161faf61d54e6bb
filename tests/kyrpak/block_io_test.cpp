/*
 * Exercises kyrpak's byte reader and block writer. The reader must give the same bytes and byte
 * count whether it reads memory or a file. It stays silent on the first read past the end, then
 * prints a line and raises its end state on each further read. The writer holds a full 2000-byte
 * block until another byte arrives and writes the rest only on flush. When the device refuses the
 * bytes, the writer throws IoError carrying the file error and the system message.
 */
#include <gtest/gtest.h>

#include "kyr/file_io.hpp"
#include "kyrpak/block_io.hpp"
#include "test_support.hpp"

using kyrpak::BlockReader;
using kyrpak::BlockWriter;
using kyrpak::StringConsole;
using kyrtest::Bytes;

namespace {

// Reads until the reader reports the end, as the passes do.
Bytes drain(BlockReader& reader) {
    // The read that first finds the end leaves eofState at 0, and its byte is not kept. While
    // bytes remain, the state must differ from 0, or this loop would stop early.
    Bytes out;
    for (;;) {
        const auto b = reader.readByte();
        if (reader.eofState() == 0) return out;
        out.push_back(b);
    }
}

Bytes pattern(std::size_t size) {
    Bytes data(size);
    // Bytes i*7+3, cut to 8 bits, repeat only every 256 bytes, so a 2000-byte block out of place
    // would change the output.
    for (std::size_t i = 0; i < size; ++i) data[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return data;
}

}  // namespace

TEST(BlockReader, NothingToReadEndsSilently) {
    StringConsole console;
    BlockReader reader(std::span<const std::uint8_t>{}, console);
    EXPECT_EQ(reader.readByte(), 0);
    EXPECT_EQ(reader.eofState(), 0);
    EXPECT_EQ(reader.bytesIn(), 0);
    EXPECT_EQ(console.out, "");
}

TEST(BlockReader, ReadsAfterTheEndReportEachTime) {
    StringConsole console;
    const Bytes data = pattern(2000);
    BlockReader reader(data, console);
    EXPECT_EQ(drain(reader), data);
    EXPECT_EQ(reader.bytesIn(), 2000);
    EXPECT_EQ(console.out, "");
    EXPECT_EQ(reader.readByte(), 0);
    EXPECT_EQ(reader.eofState(), 1);
    EXPECT_EQ(reader.readByte(), 0);
    EXPECT_EQ(reader.eofState(), 2);
    EXPECT_EQ(console.out, "read after eof!\nread after eof!\n");
}

TEST(BlockReader, FileAndMemoryGiveTheSameBytesAndCounts) {
    const kyrtest::ScratchDir dir;
    // The sizes sit just below, on and just above one and two 2000-byte blocks.
    for (const std::size_t size : {1u, 1999u, 2000u, 2001u, 4000u, 4001u}) {
        const Bytes data = pattern(size);
        kyrtest::writeFile(dir / "in", data);
        StringConsole memConsole;
        StringConsole fileConsole;
        BlockReader fromMemory(data, memConsole);
        kyr::InputFile file(dir / "in");
        ASSERT_TRUE(file.ok());
        BlockReader fromFile(file, fileConsole);
        EXPECT_EQ(drain(fromMemory), data) << size;
        EXPECT_EQ(drain(fromFile), data) << size;
        EXPECT_EQ(fromMemory.bytesIn(), static_cast<std::int32_t>(size));
        EXPECT_EQ(fromFile.bytesIn(), static_cast<std::int32_t>(size));
    }
}

TEST(BlockWriter, WritesEverythingOnlyWhenAsked) {
    const kyrtest::ScratchDir dir;
    for (const std::size_t size : {0u, 1u, 2000u, 2001u, 6543u}) {
        kyr::OutputFile file(dir / "out");
        ASSERT_TRUE(file.ok());
        BlockWriter writer(file);
        const Bytes data = pattern(size);
        writer.writeBytes(data);
        // With size 2000 nothing is out yet, 2001 gives 2000 and 6543 gives 6000. Size 0 is
        // handled apart because size - 1 would wrap.
        EXPECT_EQ(writer.bytesOut(), static_cast<std::int32_t>(size == 0 ? 0 : (size - 1) / 2000 * 2000))
            << "a full block goes out only when the next byte arrives";
        writer.flushWriter();
        EXPECT_EQ(writer.bytesOut(), static_cast<std::int32_t>(size));
        writer.flushWriter();
        EXPECT_EQ(writer.bytesOut(), static_cast<std::int32_t>(size)) << "a second flush writes nothing";
        ASSERT_TRUE(file.commit());
        EXPECT_EQ(kyrtest::readFile(dir / "out"), data);
    }
}

TEST(BlockWriter, FullDeviceIsAnError) {
    kyr::OutputFile file("/dev/full");
    if (!file.ok()) GTEST_SKIP() << "no /dev/full";
    BlockWriter writer(file);
    // The 100 bytes stay buffered, so the failure shows only at the flush.
    writer.writeBytes(pattern(100));
    try {
        writer.flushWriter();
        ADD_FAILURE() << "no error";
    } catch (const kyrpak::IoError& error) {
        EXPECT_EQ(error.failure().error, kyr::FileError::cannotWrite);
        EXPECT_STREQ(error.what(), "cannot write '/dev/full': No space left on device");
    }
}
