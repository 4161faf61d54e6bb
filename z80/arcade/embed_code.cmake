# cmake -DINPUT=code.bin -DOUTPUT=code.cpp -P embed_code.cmake: the board's
# linked sound code as the array behind kyrarcade::soundCode().
file(READ ${INPUT} hex HEX)
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "((0x..,){16})" "\\1\n    " bytes "${bytes}")
file(WRITE ${OUTPUT} "// Made by z80/arcade/embed_code.cmake from the linked board driver and player.
#include \"kyrarcade/sound_rom.hpp\"

namespace kyrarcade {
namespace {
const std::uint8_t SOUND_CODE[] = {
    ${bytes}
};
}  // namespace

std::span<const std::uint8_t> soundCode() { return SOUND_CODE; }

}  // namespace kyrarcade
")
