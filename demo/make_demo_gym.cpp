// Writes the demo song as a GYM log: make_demo_gym <output path>.
#include <cstdio>

#include "demo_song.hpp"
#include "write_output.hpp"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: make_demo_gym <output.gym>\n", stderr);
        return 1;
    }
    return demo::writeOutput(argv[1], demo::makeDemoGym());
}
