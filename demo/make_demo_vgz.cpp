// Writes the demo song as a gzip-compressed VGM: make_demo_vgz <output path>.
#include <cstdio>

#include "demo_vgm.hpp"
#include "kyrformats/gzip.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: make_demo_vgz <output.vgz>\n", stderr);
        return 1;
    }
    const std::vector<std::uint8_t> vgz = kyrformats::deflateGzip(demo::makeDemoVgm());
    std::FILE* file = std::fopen(argv[1], "wb");
    if (!file) {
        std::perror(argv[1]);
        return 1;
    }
    const bool written = std::fwrite(vgz.data(), 1, vgz.size(), file) == vgz.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        std::perror(argv[1]);
        std::remove(argv[1]);
        return 1;
    }
    return 0;
}
