#pragma once
// The order of the journal's rows under a title's sort marker, apart from
// the grid so that a large journal's sort can be measured and checked alone.

#include <cstddef>
#include <string_view>
#include <vector>

#include "journal/JournalTable.h"

namespace kordon::ui {

// The rows' indices sorted by `field`'s stored text, ascending or descending,
// rows of equal keys keeping their order. Numeric fields compare as numbers
// where both rows hold one, as text otherwise.
std::vector<std::size_t> journalSortOrder(const journal::JournalRows& rows, std::string_view field,
                                          bool descending);

}  // namespace kordon::ui
