// The JIS X 0208 character set as Shift-JIS double-byte characters reach it.
#pragma once

#include <cstddef>

namespace kyr::detail {

inline constexpr std::size_t JIS_X_0208_ROWS = 84;
inline constexpr std::size_t JIS_X_0208_CELLS = 94;
inline constexpr char16_t JIS_X_0208_EMPTY = 0xFFFF;

// [row - 1][cell - 1]: the character, or JIS_X_0208_EMPTY.
extern const char16_t JIS_X_0208[JIS_X_0208_ROWS][JIS_X_0208_CELLS + 1];

}  // namespace kyr::detail
