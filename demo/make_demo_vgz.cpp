// Writes the demo song as a gzip-compressed VGM: make_demo_vgz <output path>.
#include <cstdio>

#include "demo_vgm.hpp"
#include "kyrformats/gzip.hpp"
#include "write_output.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: make_demo_vgz <output.vgz>\n", stderr);
        return 1;
    }
    return demo::writeOutput(argv[1], kyrformats::deflateGzip(demo::makeDemoVgm()));
}
