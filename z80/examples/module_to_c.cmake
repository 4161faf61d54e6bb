# Writes a module file as C source for a program that plays it:
#   cmake -DINPUT=song.kyc -DOUTPUT=module.c -P module_to_c.cmake
# gives `const uint8_t module[]` and `const uint16_t module_size`.
file(READ "${INPUT}" hex HEX)
string(LENGTH "${hex}" digits)
math(EXPR size "${digits} / 2")
if(size EQUAL 0 OR size GREATER 65535)
  message(FATAL_ERROR "${INPUT}: ${size} bytes; a module has 1 to 65535")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REPEAT "0x..," 16 row)
string(REGEX REPLACE "(${row})" "\\1\n    " bytes "${bytes}")
get_filename_component(name "${INPUT}" NAME)
file(WRITE "${OUTPUT}.part"
  "/* ${name} as C, written by module_to_c.cmake. */\n"
  "#include <stdint.h>\n\n"
  "const uint16_t module_size = ${size};\n"
  "const uint8_t module[${size}] = {\n    ${bytes}\n};\n")
file(RENAME "${OUTPUT}.part" "${OUTPUT}")
