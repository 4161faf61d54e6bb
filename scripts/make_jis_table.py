#!/usr/bin/env python3
"""Writes common/src/jis_x0208.cpp: the characters of JIS X 0208 rows 1 to 84,
94 cells a row, as Shift-JIS reaches them, from Python's own shift_jis codec.
A cell the standard leaves empty is written \\uFFFF.

    make_jis_table.py > common/src/jis_x0208.cpp
"""
import sys


def shift_jis(row, cell):
    """The two Shift-JIS bytes of a JIS X 0208 row and cell (both from 1)."""
    lead = (row + 1) // 2 + (0x80 if row <= 62 else 0xC0)
    if row % 2 == 1:
        trail = cell + 0x3F + (1 if cell >= 64 else 0)
    else:
        trail = cell + 0x9E
    return bytes([lead, trail])


def cell_text(row, cell):
    try:
        ch = shift_jis(row, cell).decode("shift_jis")
    except UnicodeDecodeError:
        return "\\uFFFF"
    code = ord(ch)
    assert len(ch) == 1 and 0x80 <= code <= 0xFFFF and not 0xD800 <= code <= 0xDFFF, (row, cell, ch)
    # Spaces and marks that a reader cannot see are escaped.
    if code == 0x3000 or 0x2000 <= code <= 0x206F and code not in (0x2010, 0x2015, 0x2016, 0x2018, 0x2019, 0x201C,
                                                                     0x201D, 0x2020, 0x2021, 0x2025, 0x2026, 0x2030,
                                                                     0x2032, 0x2033, 0x203B):
        return "\\u%04X" % code
    return ch


out = sys.stdout
out.write("// JIS X 0208 rows 1 to 84 (symbols, full-width Latin, kana, Greek, Cyrillic,\n"
          "// box drawing, both levels of kanji) as Unicode, 94 cells a row; \\uFFFF marks\n"
          "// a cell the standard leaves empty.  Written by scripts/make_jis_table.py.\n")
out.write('#include "jis_x0208.hpp"\n\nnamespace kyr::detail {\n\n')
out.write("const char16_t JIS_X_0208[JIS_X_0208_ROWS][JIS_X_0208_CELLS + 1] = {\n")
for row in range(1, 85):
    out.write('    u"' + "".join(cell_text(row, cell) for cell in range(1, 95)) + '",  // row %d\n' % row)
out.write("};\n\n}  // namespace kyr::detail\n")
