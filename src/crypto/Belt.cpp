// belt block cipher, belt-wblock, belt-compress, belt-hash and the modes on top.
#include "crypto/Belt.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/Secret.h"
#include "crypto/detail/BeltInternal.h"

namespace kordon::crypto {

namespace {

constexpr std::array<std::uint8_t, 256> kSbox = {
    0xB1, 0x94, 0xBA, 0xC8, 0x0A, 0x08, 0xF5, 0x3B, 0x36, 0x6D, 0x00, 0x8E, 0x58, 0x4A, 0x5D, 0xE4,
    0x85, 0x04, 0xFA, 0x9D, 0x1B, 0xB6, 0xC7, 0xAC, 0x25, 0x2E, 0x72, 0xC2, 0x02, 0xFD, 0xCE, 0x0D,
    0x5B, 0xE3, 0xD6, 0x12, 0x17, 0xB9, 0x61, 0x81, 0xFE, 0x67, 0x86, 0xAD, 0x71, 0x6B, 0x89, 0x0B,
    0x5C, 0xB0, 0xC0, 0xFF, 0x33, 0xC3, 0x56, 0xB8, 0x35, 0xC4, 0x05, 0xAE, 0xD8, 0xE0, 0x7F, 0x99,
    0xE1, 0x2B, 0xDC, 0x1A, 0xE2, 0x82, 0x57, 0xEC, 0x70, 0x3F, 0xCC, 0xF0, 0x95, 0xEE, 0x8D, 0xF1,
    0xC1, 0xAB, 0x76, 0x38, 0x9F, 0xE6, 0x78, 0xCA, 0xF7, 0xC6, 0xF8, 0x60, 0xD5, 0xBB, 0x9C, 0x4F,
    0xF3, 0x3C, 0x65, 0x7B, 0x63, 0x7C, 0x30, 0x6A, 0xDD, 0x4E, 0xA7, 0x79, 0x9E, 0xB2, 0x3D, 0x31,
    0x3E, 0x98, 0xB5, 0x6E, 0x27, 0xD3, 0xBC, 0xCF, 0x59, 0x1E, 0x18, 0x1F, 0x4C, 0x5A, 0xB7, 0x93,
    0xE9, 0xDE, 0xE7, 0x2C, 0x8F, 0x0C, 0x0F, 0xA6, 0x2D, 0xDB, 0x49, 0xF4, 0x6F, 0x73, 0x96, 0x47,
    0x06, 0x07, 0x53, 0x16, 0xED, 0x24, 0x7A, 0x37, 0x39, 0xCB, 0xA3, 0x83, 0x03, 0xA9, 0x8B, 0xF6,
    0x92, 0xBD, 0x9B, 0x1C, 0xE5, 0xD1, 0x41, 0x01, 0x54, 0x45, 0xFB, 0xC9, 0x5E, 0x4D, 0x0E, 0xF2,
    0x68, 0x20, 0x80, 0xAA, 0x22, 0x7D, 0x64, 0x2F, 0x26, 0x87, 0xF9, 0x34, 0x90, 0x40, 0x55, 0x11,
    0xBE, 0x32, 0x97, 0x13, 0x43, 0xFC, 0x9A, 0x48, 0xA0, 0x2A, 0x88, 0x5F, 0x19, 0x4B, 0x09, 0xA1,
    0x7E, 0xCD, 0xA4, 0xD0, 0x15, 0x44, 0xAF, 0x8C, 0xA5, 0x84, 0x50, 0xBF, 0x66, 0xD2, 0xE8, 0x8A,
    0xA2, 0xD7, 0x46, 0x52, 0x42, 0xA8, 0xDF, 0xB3, 0x69, 0x74, 0xC5, 0x51, 0xEB, 0x23, 0x29, 0x21,
    0xD4, 0xEF, 0xD9, 0xB4, 0x3A, 0x62, 0x28, 0x75, 0x91, 0x14, 0x10, 0xEA, 0x77, 0x6C, 0xDA, 0x1D,
};

constexpr std::uint32_t rotl(std::uint32_t x, unsigned r) {
    return (x << r) | (x >> (32 - r));
}

// G_r as four lookups: table[j][x] is octet x of position j through H, rotated by r.
using GTable = std::array<std::array<std::uint32_t, 256>, 4>;

constexpr GTable makeGTable(unsigned r) {
    GTable table{};
    for (unsigned j = 0; j < 4; ++j) {
        for (unsigned x = 0; x < 256; ++x) {
            table[j][x] = rotl(static_cast<std::uint32_t>(kSbox[x]) << (8 * j), r);
        }
    }
    return table;
}

alignas(64) constexpr GTable kG5 = makeGTable(5);
alignas(64) constexpr GTable kG13 = makeGTable(13);
alignas(64) constexpr GTable kG21 = makeGTable(21);

inline std::uint32_t g(const GTable& t, std::uint32_t u) {
    return t[0][u & 0xFF] ^ t[1][(u >> 8) & 0xFF] ^ t[2][(u >> 16) & 0xFF] ^ t[3][u >> 24];
}

inline std::uint32_t load32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

inline void store32(std::uint8_t* p, std::uint32_t v) {
    p[0] = static_cast<std::uint8_t>(v);
    p[1] = static_cast<std::uint8_t>(v >> 8);
    p[2] = static_cast<std::uint8_t>(v >> 16);
    p[3] = static_cast<std::uint8_t>(v >> 24);
}

using Words4 = std::array<std::uint32_t, 4>;
using Words8 = std::array<std::uint32_t, 8>;

// One block in words: in (a, b, c, d), out b‖d‖a‖c.
inline Words4 encryptWords(const Words4& in, const Words8& k) {
    std::uint32_t a = in[0], b = in[1], c = in[2], d = in[3];
#pragma GCC unroll 8
    for (unsigned i = 0; i < 8; ++i) {
        const unsigned base = 7 * i;
        b ^= g(kG5, a + k[(base + 0) % 8]);
        c ^= g(kG21, d + k[(base + 1) % 8]);
        a -= g(kG13, b + k[(base + 2) % 8]);
        const std::uint32_t e = g(kG21, b + c + k[(base + 3) % 8]) ^ (i + 1);
        b += e;
        c -= e;
        d += g(kG13, c + k[(base + 4) % 8]);
        b ^= g(kG21, a + k[(base + 5) % 8]);
        c ^= g(kG5, d + k[(base + 6) % 8]);
        std::swap(a, b);
        std::swap(c, d);
        std::swap(b, c);
    }
    return {b, d, a, c};
}

inline Words4 decryptWords(const Words4& in, const Words8& k) {
    std::uint32_t a = in[0], b = in[1], c = in[2], d = in[3];
#pragma GCC unroll 8
    for (unsigned i = 8; i >= 1; --i) {
        const unsigned base = 7 * i - 1;  // zero-based index of K_{7i}
        b ^= g(kG5, a + k[(base - 0) % 8]);
        c ^= g(kG21, d + k[(base - 1) % 8]);
        a -= g(kG13, b + k[(base - 2) % 8]);
        const std::uint32_t e = g(kG21, b + c + k[(base - 3) % 8]) ^ i;
        b += e;
        c -= e;
        d += g(kG13, c + k[(base - 4) % 8]);
        b ^= g(kG21, a + k[(base - 5) % 8]);
        c ^= g(kG5, d + k[(base - 6) % 8]);
        std::swap(a, b);
        std::swap(c, d);
        std::swap(a, d);
    }
    return {c, a, d, b};
}

Words8 loadKey(const std::uint8_t* key) {
    Words8 k;
    for (unsigned i = 0; i < 8; ++i)
        k[i] = load32(key + 4 * i);
    return k;
}

Words4 loadBlock(const std::uint8_t* p) {
    return {load32(p), load32(p + 4), load32(p + 8), load32(p + 12)};
}

void storeBlock(std::uint8_t* p, const Words4& w) {
    for (unsigned i = 0; i < 4; ++i)
        store32(p + 4 * i, w[i]);
}

// Two blocks under two keys in lockstep: belt-compress needs two independent
// encryptions, and interleaving them hides the latency of the table lookups.
inline void encryptWords2(Words4& first, const Words8& k1, Words4& second, const Words8& k2) {
    std::uint32_t a = first[0], b = first[1], c = first[2], d = first[3];
    std::uint32_t a2 = second[0], b2 = second[1], c2 = second[2], d2 = second[3];
#pragma GCC unroll 8
    for (unsigned i = 0; i < 8; ++i) {
        const unsigned base = 7 * i;
        b ^= g(kG5, a + k1[(base + 0) % 8]);
        b2 ^= g(kG5, a2 + k2[(base + 0) % 8]);
        c ^= g(kG21, d + k1[(base + 1) % 8]);
        c2 ^= g(kG21, d2 + k2[(base + 1) % 8]);
        a -= g(kG13, b + k1[(base + 2) % 8]);
        a2 -= g(kG13, b2 + k2[(base + 2) % 8]);
        const std::uint32_t e = g(kG21, b + c + k1[(base + 3) % 8]) ^ (i + 1);
        const std::uint32_t e2 = g(kG21, b2 + c2 + k2[(base + 3) % 8]) ^ (i + 1);
        b += e;
        b2 += e2;
        c -= e;
        c2 -= e2;
        d += g(kG13, c + k1[(base + 4) % 8]);
        d2 += g(kG13, c2 + k2[(base + 4) % 8]);
        b ^= g(kG21, a + k1[(base + 5) % 8]);
        b2 ^= g(kG21, a2 + k2[(base + 5) % 8]);
        c ^= g(kG5, d + k1[(base + 6) % 8]);
        c2 ^= g(kG5, d2 + k2[(base + 6) % 8]);
        std::swap(a, b);
        std::swap(c, d);
        std::swap(b, c);
        std::swap(a2, b2);
        std::swap(c2, d2);
        std::swap(b2, c2);
    }
    first = {b, d, a, c};
    second = {b2, d2, a2, c2};
}

// belt-compress on words: x1‖x2 is the message block, x3‖x4 the chaining value.
// Returns S; writes Y into h.
inline Words4 compressWords(const Words8& x, Words8& h) {
    const Words4 x34 = {h[0] ^ h[4], h[1] ^ h[5], h[2] ^ h[6], h[3] ^ h[7]};
    const Words4 t = encryptWords(x34, x);
    const Words4 s = {t[0] ^ x34[0], t[1] ^ x34[1], t[2] ^ x34[2], t[3] ^ x34[3]};
    const Words8 key1 = {s[0], s[1], s[2], s[3], h[4], h[5], h[6], h[7]};
    const Words8 key2 = {~s[0], ~s[1], ~s[2], ~s[3], h[0], h[1], h[2], h[3]};
    const Words4 x1 = {x[0], x[1], x[2], x[3]};
    const Words4 x2 = {x[4], x[5], x[6], x[7]};
    Words4 y1 = x1;
    Words4 y2 = x2;
    encryptWords2(y1, key1, y2, key2);
    for (unsigned i = 0; i < 4; ++i) {
        h[i] = y1[i] ^ x1[i];
        h[4 + i] = y2[i] ^ x2[i];
    }
    return s;
}

}  // namespace

namespace detail {

std::span<const std::uint8_t, 256> beltSbox() {
    return kSbox;
}

void beltWideEncrypt(std::span<std::uint8_t> data, const BeltKey& key) {
    const std::size_t size = data.size();
    if (size < 32)
        throw std::invalid_argument("belt-wblock needs at least 32 octets");
    const Words8 k = loadKey(key.data());
    const std::size_t n = (size + 15) / 16;
    std::uint8_t* r = data.data();
    for (std::size_t i = 1; i <= 2 * n; ++i) {
        std::uint8_t s[16] = {};
        for (std::size_t block = 0; block + 1 < n; ++block) {
            for (unsigned j = 0; j < 16; ++j)
                s[j] ^= r[16 * block + j];
        }
        std::uint8_t f[16];
        storeBlock(f, encryptWords(loadBlock(s), k));
        for (unsigned j = 0; j < 8; ++j)
            f[j] ^= static_cast<std::uint8_t>(i >> (8 * j));
        std::uint8_t* last = r + size - 16;
        for (unsigned j = 0; j < 16; ++j)
            last[j] ^= f[j];
        std::memmove(r, r + 16, size - 16);
        std::memcpy(r + size - 16, s, 16);
    }
}

void beltWideDecrypt(std::span<std::uint8_t> data, const BeltKey& key) {
    const std::size_t size = data.size();
    if (size < 32)
        throw std::invalid_argument("belt-wblock needs at least 32 octets");
    const Words8 k = loadKey(key.data());
    const std::size_t n = (size + 15) / 16;
    std::uint8_t* r = data.data();
    for (std::size_t i = 2 * n; i >= 1; --i) {
        std::uint8_t s[16];
        std::memcpy(s, r + size - 16, 16);
        std::memmove(r + 16, r, size - 16);
        std::uint8_t f[16];
        storeBlock(f, encryptWords(loadBlock(s), k));
        for (unsigned j = 0; j < 8; ++j)
            f[j] ^= static_cast<std::uint8_t>(i >> (8 * j));
        std::uint8_t* last = r + size - 16;
        for (unsigned j = 0; j < 16; ++j)
            last[j] ^= f[j];
        for (std::size_t block = 1; block + 1 < n; ++block) {
            for (unsigned j = 0; j < 16; ++j)
                s[j] ^= r[16 * block + j];
        }
        std::memcpy(r, s, 16);
    }
}

void beltEncryptBlocks(std::span<std::uint8_t> data, const BeltKey& key) {
    if (data.size() % 16 != 0)
        throw std::invalid_argument("belt-block encrypts whole 16-octet blocks");
    const Words8 k = loadKey(key.data());
    std::uint8_t* p = data.data();
    std::size_t left = data.size();
    // One block's rounds are a chain of dependent lookups; a second block's
    // fill the gaps.
    for (; left >= 32; p += 32, left -= 32) {
        Words4 first = loadBlock(p);
        Words4 second = loadBlock(p + 16);
        encryptWords2(first, k, second, k);
        storeBlock(p, first);
        storeBlock(p + 16, second);
    }
    if (left > 0)
        storeBlock(p, encryptWords(loadBlock(p), k));
}

void beltCompress(std::span<const std::uint8_t, 64> x, std::span<std::uint8_t, 16> s,
                  std::span<std::uint8_t, 32> y) {
    const Words8 message = loadKey(x.data());
    Words8 h = loadKey(x.data() + 32);
    const Words4 sum = compressWords(message, h);
    storeBlock(s.data(), sum);
    for (unsigned i = 0; i < 8; ++i)
        store32(y.data() + 4 * i, h[i]);
}

}  // namespace detail

BeltBlock beltEncryptBlock(const BeltBlock& x, const BeltKey& key) {
    BeltBlock y;
    storeBlock(y.data(), encryptWords(loadBlock(x.data()), loadKey(key.data())));
    return y;
}

BeltBlock beltDecryptBlock(const BeltBlock& y, const BeltKey& key) {
    BeltBlock x;
    storeBlock(x.data(), decryptWords(loadBlock(y.data()), loadKey(key.data())));
    return x;
}

BeltHash::BeltHash() {
    for (unsigned i = 0; i < 8; ++i)
        h_[i] = load32(kSbox.data() + 4 * i);
}

void BeltHash::update(ByteView data) {
    if (finished_)
        throw std::logic_error("belt-hash updated after finish");
    if (data.empty())
        return;
    const std::uint64_t before = lengthLow_;
    lengthLow_ += data.size();
    if (lengthLow_ < before)
        ++lengthHigh_;
    const std::uint8_t* p = data.data();
    std::size_t left = data.size();
    if (buffered_ > 0) {
        const std::size_t take = std::min(left, buffer_.size() - buffered_);
        std::memcpy(buffer_.data() + buffered_, p, take);
        buffered_ += take;
        p += take;
        left -= take;
        if (buffered_ < buffer_.size())
            return;
        const Words4 t = compressWords(loadKey(buffer_.data()), h_);
        for (unsigned i = 0; i < 4; ++i)
            s_[i] ^= t[i];
        buffered_ = 0;
    }
    // The message's last block needs no special treatment (the length goes
    // into a final block of its own), so every full block is compressed at once.
    while (left >= 32) {
        const Words4 t = compressWords(loadKey(p), h_);
        for (unsigned i = 0; i < 4; ++i)
            s_[i] ^= t[i];
        p += 32;
        left -= 32;
    }
    if (left > 0)
        std::memcpy(buffer_.data(), p, left);
    buffered_ = left;
}

BeltHashValue BeltHash::finish() {
    if (finished_)
        throw std::logic_error("belt-hash finished twice");
    finished_ = true;
    if (buffered_ > 0) {
        std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_), buffer_.end(), 0);
        const Words4 t = compressWords(loadKey(buffer_.data()), h_);
        for (unsigned i = 0; i < 4; ++i)
            s_[i] ^= t[i];
    }
    // The length in bits, 128 bits little-endian, then s.
    const std::uint64_t bitsLow = lengthLow_ << 3;
    const std::uint64_t bitsHigh = (lengthHigh_ << 3) | (lengthLow_ >> 61);
    const Words8 last = {static_cast<std::uint32_t>(bitsLow),
                         static_cast<std::uint32_t>(bitsLow >> 32),
                         static_cast<std::uint32_t>(bitsHigh),
                         static_cast<std::uint32_t>(bitsHigh >> 32),
                         s_[0],
                         s_[1],
                         s_[2],
                         s_[3]};
    compressWords(last, h_);
    BeltHashValue value;
    for (unsigned i = 0; i < 8; ++i)
        store32(value.data() + 4 * i, h_[i]);
    // The state may hold secrets (a private key hashed for k, an hmac key):
    // nothing of it stays behind.
    wipeSecret(buffer_.data(), buffer_.size());
    wipeSecret(h_.data(), sizeof h_);
    wipeSecret(s_.data(), sizeof s_);
    return value;
}

BeltHashValue BeltHash::digest(ByteView data) {
    BeltHash hash;
    hash.update(data);
    return hash.finish();
}

namespace {

// hmac-hbelt with the key's inner and outer states prepared once.
class Hmac {
public:
    ~Hmac() {
        // finish() clears the prepared key states.
        (void)inner_.finish();
        (void)outer_.finish();
    }
    Hmac(const Hmac&) = delete;
    Hmac& operator=(const Hmac&) = delete;

    explicit Hmac(ByteView key) {
        std::array<std::uint8_t, 32> block{};
        if (key.size() > block.size()) {
            const BeltHashValue hashed = BeltHash::digest(key);
            std::copy(hashed.begin(), hashed.end(), block.begin());
        } else {
            std::copy(key.begin(), key.end(), block.begin());
        }
        std::array<std::uint8_t, 32> pad;
        for (unsigned i = 0; i < 32; ++i)
            pad[i] = block[i] ^ 0x36;
        inner_.update(pad);
        for (unsigned i = 0; i < 32; ++i)
            pad[i] = block[i] ^ 0x5C;
        outer_.update(pad);
        wipeSecret(block.data(), block.size());
        wipeSecret(pad.data(), pad.size());
    }

    BeltHashValue mac(std::initializer_list<ByteView> parts) const {
        BeltHash inner = inner_;
        for (ByteView part : parts)
            inner.update(part);
        const BeltHashValue innerValue = inner.finish();
        BeltHash outer = outer_;
        outer.update(innerValue);
        return outer.finish();
    }

private:
    BeltHash inner_;
    BeltHash outer_;
};

}  // namespace

BeltHashValue beltHmac(ByteView key, ByteView message) {
    return Hmac(key).mac({message});
}

Bytes beltKeyWrap(ByteView key, const BeltBlock& header, const BeltKey& kek) {
    if (key.size() < 16)
        throw std::invalid_argument("belt-kwp wraps keys of at least 16 octets");
    Bytes wrapped(key.begin(), key.end());
    wrapped.insert(wrapped.end(), header.begin(), header.end());
    detail::beltWideEncrypt(wrapped, kek);
    return wrapped;
}

std::optional<Bytes> beltKeyUnwrap(ByteView wrapped, const BeltBlock& header, const BeltKey& kek) {
    if (wrapped.size() < 32)
        return std::nullopt;
    Bytes plain(wrapped.begin(), wrapped.end());
    detail::beltWideDecrypt(plain, kek);
    // Compare the header without an early exit.
    std::uint8_t difference = 0;
    const std::size_t keySize = plain.size() - 16;
    for (unsigned i = 0; i < 16; ++i)
        difference |= plain[keySize + i] ^ header[i];
    if (difference != 0) {
        wipeSecret(plain.data(), plain.size());
        return std::nullopt;
    }
    plain.resize(keySize);
    return plain;
}

Bytes beltPbkdf2(ByteView password, ByteView salt, std::uint32_t iterations, std::size_t length) {
    if (iterations == 0)
        throw std::invalid_argument("PBKDF2 needs at least one iteration");
    const Hmac hmac(password);
    Bytes out;
    out.reserve(length);
    for (std::uint32_t blockIndex = 1; out.size() < length; ++blockIndex) {
        const std::uint8_t counter[4] = {static_cast<std::uint8_t>(blockIndex >> 24),
                                         static_cast<std::uint8_t>(blockIndex >> 16),
                                         static_cast<std::uint8_t>(blockIndex >> 8),
                                         static_cast<std::uint8_t>(blockIndex)};
        BeltHashValue u = hmac.mac({salt, ByteView(counter, 4)});
        BeltHashValue t = u;
        for (std::uint32_t i = 1; i < iterations; ++i) {
            u = hmac.mac({u});
            for (unsigned j = 0; j < 32; ++j)
                t[j] ^= u[j];
        }
        const std::size_t take = std::min<std::size_t>(32, length - out.size());
        out.insert(out.end(), t.begin(), t.begin() + static_cast<std::ptrdiff_t>(take));
        wipeSecret(u.data(), u.size());
        wipeSecret(t.data(), t.size());
    }
    return out;
}

}  // namespace kordon::crypto
