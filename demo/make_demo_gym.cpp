// Writes the demo song as a GYM log: make_demo_gym <output path>.
#include <cstdio>

#include "demo_song.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: make_demo_gym <output.gym>\n", stderr);
        return 1;
    }
    const std::vector<std::uint8_t> log = demo::makeDemoGym();
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(log.data(), 1, log.size(), file) == log.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
