#pragma once

// How far apart two texts are: the number of characters to add, remove or change to turn one into the other
// (Levenshtein), with same deciding when two characters count as one (exactly, or ignoring case). The hints
// for a mistyped key or subcommand name the known names closest to what was written.

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <vector>

namespace movra {

template <typename Char, typename Same>
std::size_t editDistance(std::basic_string_view<Char> a, std::basic_string_view<Char> b, Same same) {
    std::vector<std::size_t> row(b.size() + 1);
    for (std::size_t j = 0; j <= b.size(); ++j) {
        row[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        std::size_t diagonal = row[0];
        row[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t above = row[j];
            row[j] = std::min({above + 1, row[j - 1] + 1, diagonal + (same(a[i - 1], b[j - 1]) ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

} // namespace movra
