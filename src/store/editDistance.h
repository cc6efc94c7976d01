// How far apart two words are, for "did you mean" hints: the edits (insert, delete, change
// a character, or swap two neighbours) that turn one into the other.
#pragma once

#include <cstddef>
#include <string_view>

namespace korvan {

std::size_t editDistance(std::string_view a, std::string_view b);

}  // namespace korvan
