#pragma once

#include <cstddef>
#include <utility>

namespace kordon {

// Overwrites memory that held a secret with zeros; the compiler cannot leave
// the stores out because the memory is not read again.
void wipeSecret(void* data, std::size_t size) noexcept;

// Wipes a contiguous object of bytes or words: std::array, std::vector,
// std::string (its characters; the capacity beyond size() holds none).
template <typename Container>
void wipeSecret(Container& bytes) noexcept {
    if (!bytes.empty())
        wipeSecret(bytes.data(), bytes.size() * sizeof(*bytes.data()));
}

// A secret (key bytes, a password, a derived key) that wipes its bytes when
// it goes. It is never copied, so no second copy outlives the wipe.
template <typename Container>
class Secret {
public:
    Secret() = default;
    explicit Secret(Container value) : value_(std::move(value)) {}
    ~Secret() { wipeSecret(value_); }
    Secret(const Secret&) = delete;
    Secret& operator=(const Secret&) = delete;

    Container& value() noexcept { return value_; }
    const Container& value() const noexcept { return value_; }

private:
    Container value_{};
};

}  // namespace kordon
