#include "ui/main/core/JournalSort.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <numeric>
#include <optional>
#include <string>

#include "ui/main/core/JournalView.h"

namespace kordon::ui {

namespace {

// A row's key as the sort handles it: the first 24 bytes of the text in
// three big-endian words (or the number, its sign flipped so that words
// compare as numbers do), the length, and the row. Almost every comparison of
// a large journal ends within these words, read from one contiguous array:
// the journal's numbers, dates and registration numbers differ within 24
// bytes. Only keys that agree in all of them go to their whole text.
struct SortKey {
    std::uint64_t words[3] = {};
    std::uint32_t length = 0;
    std::uint32_t row = 0;
};

constexpr std::size_t kPrefixBytes = sizeof(SortKey::words);

// Eight bytes of `text` from `from` as an unsigned big-endian word, zeros past
// its end: words order as the texts' bytes do (std::string compares bytes as
// unsigned, the Cyrillic UTF-8 bytes after the Latin ones).
std::uint64_t bigEndianWord(std::string_view text, std::size_t from) {
    std::uint64_t word = 0;
    for (std::size_t i = from; i < from + 8; ++i)
        word = (word << 8) | (i < text.size() ? static_cast<unsigned char>(text[i]) : 0u);
    return word;
}

// -1, 0 or 1 as `a`'s key sorts before, with or after `b`'s.
int compareKeys(const SortKey& a, const SortKey& b, const std::vector<std::string_view>& texts) {
    for (std::size_t i = 0; i < std::size(a.words); ++i)
        if (a.words[i] != b.words[i])
            return a.words[i] < b.words[i] ? -1 : 1;
    if (a.length <= kPrefixBytes && b.length <= kPrefixBytes) {
        // Equal to the shorter one's end, zeros beyond: the shorter is less.
        return a.length == b.length ? 0 : (a.length < b.length ? -1 : 1);
    }
    const int compared = texts[a.row].compare(texts[b.row]);
    return (compared > 0) - (compared < 0);
}

std::optional<long long> numberIn(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    try {
        return std::stoll(std::string(text));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

// Numbers where some rows hold none compare as numbers only between two
// rows that both hold one: no single key orders them, so they sort by pairs.
std::vector<std::size_t> mixedOrder(const std::vector<std::string_view>& texts,
                                    const std::vector<std::optional<long long>>& numbers,
                                    bool descending) {
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        const std::size_t left = descending ? b : a;
        const std::size_t right = descending ? a : b;
        if (numbers[left] && numbers[right])
            return *numbers[left] < *numbers[right];
        return texts[left] < texts[right];
    });
    return order;
}

}  // namespace

std::vector<std::size_t> journalSortOrder(const journal::JournalRows& rows, std::string_view field,
                                          bool descending) {
    // Text fields are read where they are; numbers and flags as their texts.
    std::vector<std::string_view> texts;
    texts.reserve(rows.size());
    std::vector<std::string> owned;
    if (std::string transport::JournalRecord::*member = textMemberOf(field)) {
        for (const transport::JournalRecord& row : rows)
            texts.emplace_back(row.*member);
    } else {
        owned.reserve(rows.size());
        for (const transport::JournalRecord& row : rows)
            owned.push_back(storedText(row, field));
        texts.assign(owned.begin(), owned.end());
    }

    std::vector<SortKey> keys(rows.size());
    if (isNumericField(field)) {
        std::vector<std::optional<long long>> numbers(rows.size());
        for (std::size_t i = 0; i < rows.size(); ++i)
            numbers[i] = numberIn(texts[i]);
        if (!std::all_of(numbers.begin(), numbers.end(), [](const auto& n) { return n; }))
            return mixedOrder(texts, numbers, descending);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            keys[i].words[0] = static_cast<std::uint64_t>(*numbers[i]) ^ (std::uint64_t{1} << 63);
            keys[i].row = static_cast<std::uint32_t>(i);
        }
    } else {
        for (std::size_t i = 0; i < rows.size(); ++i) {
            for (std::size_t w = 0; w < std::size(keys[i].words); ++w)
                keys[i].words[w] = bigEndianWord(texts[i], w * 8);
            // Lengths beyond the words only tell that the whole text decides.
            keys[i].length =
                static_cast<std::uint32_t>(std::min(texts[i].size(), kPrefixBytes + 1));
            keys[i].row = static_cast<std::uint32_t>(i);
        }
    }
    // Equal keys keep their rows' order in both directions, as a stable sort
    // would: the row decides between them.
    std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
        const int compared = compareKeys(a, b, texts);
        if (compared != 0)
            return descending ? compared > 0 : compared < 0;
        return a.row < b.row;
    });
    std::vector<std::size_t> order(keys.size());
    for (std::size_t i = 0; i < keys.size(); ++i)
        order[i] = keys[i].row;
    return order;
}

}  // namespace kordon::ui
