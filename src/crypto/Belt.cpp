// belt block cipher, belt-wblock, belt-compress, belt-hash and the modes on top.
#include "crypto/Belt.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "base/Secret.h"
#include "crypto/detail/BeltInternal.h"
#include "crypto/detail/BeltRounds.h"
#include "crypto/detail/CryptoPath.h"

namespace kordon::crypto {

namespace {

using detail::Words4;
using detail::Words8;

// Fast lookups for public data; constant-time ones for secrets.
using Tables = detail::TableLookups<false>;
using TablesBextr = detail::TableLookups<true>;
using Scan = detail::ScanLookups<false>;
using ScanPshufb = detail::ScanLookups<true>;

// Builds the word from octets with shifts, so neither host byte order nor alignment of p matters:
// 01 02 03 04 gives 0x04030201. The casts come before the shifts because an octet of 0x80 or more,
// shifted by 24 as an int, would reach the sign bit.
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

// One instantiation per lookup policy, each with the same signature, so that encryptWordsFor can
// hand out a plain function pointer.
template <class Lookups>
[[gnu::noinline]] Words4 encryptWords(const Words4& in, const Words8& k) {
    return detail::beltEncryptRounds<Lookups>(in, k);
}

using EncryptWords = Words4 (*)(const Words4&, const Words8&);

// The secrecy of the data picks the kind of lookup; the processor flags only choose between two
// variants of that kind. Secret data therefore stays on the scanning lookups whatever the flags
// say.
EncryptWords encryptWordsFor(BeltData data) {
    const detail::CryptoPaths& paths = detail::cryptoPaths();
    if (data == BeltData::Secret)
        return paths.beltPshufb ? &encryptWords<ScanPshufb> : &encryptWords<Scan>;
    return paths.beltBextr ? &encryptWords<TablesBextr> : &encryptWords<Tables>;
}

// Decryption is only ever asked for on public data.
inline Words4 decryptWords(const Words4& in, const Words8& k) {
    std::uint32_t a = in[0], b = in[1], c = in[2], d = in[3];
#pragma GCC unroll 8
    // Undoes the rounds from the eighth to the first. The counter runs 8 to 1, not 7 to 0, because
    // an unsigned i >= 0 would always hold.
    for (unsigned i = 8; i >= 1; --i) {
        // Each round takes seven key words, going backwards and wrapping modulo 8. For i = 8 the
        // base is 55, so k[7] down to k[1] are used; for i = 1 it is 6, giving k[6] down to k[0].
        // The base is at least 6, so the subtractions below cannot wrap.
        const unsigned base = 7 * i - 1;  // zero-based index of K_{7i}
        b = Tables::gXor<5>(a + k[(base - 0) % 8], b);
        c = Tables::gXor<21>(d + k[(base - 1) % 8], c);
        a -= Tables::g<13>(b + k[(base - 2) % 8]);
        // Adding e to b and taking it from c leaves b + c unchanged, which is why the same e can
        // be recomputed when going the other way.
        const std::uint32_t e = Tables::e(i - 1, b + c + k[(base - 3) % 8]);
        b += e;
        c -= e;
        d += Tables::g<13>(c + k[(base - 4) % 8]);
        b = Tables::gXor<21>(a + k[(base - 5) % 8], b);
        c = Tables::gXor<5>(d + k[(base - 6) % 8], c);
        // Together the three swaps turn (a, b, c, d) into (c, a, d, b). Their order matters, since
        // the last one works on values the first two have already moved.
        std::swap(a, b);
        std::swap(c, d);
        std::swap(a, d);
    }
    return {c, a, d, b};
}

// Reads exactly 32 octets. It also loads message blocks and chaining values, which have the same
// eight-word layout as a key.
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

// belt-hash's step over `count` 32-octet blocks at `p`: h is the chaining
// value, and every block's S is added into s.
template <class Lookups>
[[gnu::noinline]] void compressBlocks(const std::uint8_t* p, std::size_t count, Words8& h,
                                      Words4& s) {
    // Works on local copies and writes h and s back once at the end; a count of 0 leaves both as
    // they were.
    Words8 chain = h;
    Words4 sum = s;
    for (; count > 0; --count, p += 32) {
        // The message block goes in as eight words, chain is replaced in place for the next block,
        // and the returned value is this block's S.
        const Words4 t = detail::beltCompressWords<Lookups>(loadKey(p), chain);
        for (unsigned i = 0; i < 4; ++i)
            sum[i] ^= t[i];
    }
    h = chain;
    s = sum;
}

using CompressBlocks = void (*)(const std::uint8_t*, std::size_t, Words8&, Words4&);

CompressBlocks compressBlocksFor(BeltData data) {
    const detail::CryptoPaths& paths = detail::cryptoPaths();
    if (data == BeltData::Secret)
        return paths.beltPshufb ? &compressBlocks<ScanPshufb> : &compressBlocks<Scan>;
    return paths.beltBextr ? &compressBlocks<TablesBextr> : &compressBlocks<Tables>;
}

}  // namespace

namespace detail {

std::span<const std::uint8_t, 256> beltSbox() {
    return detail::kBeltSbox;
}

// Encrypts in place, treating the whole buffer as one wide block. The size must be at least 32 but
// need not be a multiple of 16; beltWideDecrypt reverses it with the same key.
void beltWideEncrypt(std::span<std::uint8_t> data, const BeltKey& key, BeltData secrecy) {
    const std::size_t size = data.size();
    if (size < 32)
        throw std::invalid_argument("belt-wblock needs at least 32 octets");
    const EncryptWords encryptWords = encryptWordsFor(secrecy);
    const Words8 k = loadKey(key.data());
    // Rounded up, so a partial block counts: 40 octets give n = 3 and therefore 6 rounds.
    const std::size_t n = (size + 15) / 16;
    std::uint8_t* r = data.data();
    for (std::size_t i = 1; i <= 2 * n; ++i) {
        std::uint8_t s[16] = {};
        // Sums only the first n - 1 blocks, which are always whole. With 40 octets these are
        // octets 0 to 31, while the mask below goes to the last 16 octets, 24 to 39, so the two
        // ranges may overlap.
        for (std::size_t block = 0; block + 1 < n; ++block) {
            for (unsigned j = 0; j < 16; ++j)
                s[j] ^= r[16 * block + j];
        }
        std::uint8_t f[16];
        storeBlock(f, encryptWords(loadBlock(s), k));
        // Mixes in the round number, low octet first, which makes every round different; for i
        // below 256 only f[0] changes.
        for (unsigned j = 0; j < 8; ++j)
            f[j] ^= static_cast<std::uint8_t>(i >> (8 * j));
        std::uint8_t* last = r + size - 16;
        for (unsigned j = 0; j < 16; ++j)
            last[j] ^= f[j];
        // The ranges overlap, so this must be memmove. The first block is dropped here, but s,
        // stored in the freed tail, lets decryption rebuild it from the other blocks.
        std::memmove(r, r + 16, size - 16);
        std::memcpy(r + size - 16, s, 16);
    }
}

void beltWideDecrypt(std::span<std::uint8_t> data, const BeltKey& key, BeltData secrecy) {
    const std::size_t size = data.size();
    if (size < 32)
        throw std::invalid_argument("belt-wblock needs at least 32 octets");
    const EncryptWords encryptWords = encryptWordsFor(secrecy);
    const Words8 k = loadKey(key.data());
    const std::size_t n = (size + 15) / 16;
    std::uint8_t* r = data.data();
    // Rounds run backwards because each must mix in the same i that encryption used for it.
    for (std::size_t i = 2 * n; i >= 1; --i) {
        std::uint8_t s[16];
        // The sum has to be saved from the tail before the shift up overwrites it.
        std::memcpy(s, r + size - 16, 16);
        std::memmove(r + 16, r, size - 16);
        std::uint8_t f[16];
        storeBlock(f, encryptWords(loadBlock(s), k));
        for (unsigned j = 0; j < 8; ++j)
            f[j] ^= static_cast<std::uint8_t>(i >> (8 * j));
        std::uint8_t* last = r + size - 16;
        for (unsigned j = 0; j < 16; ++j)
            last[j] ^= f[j];
        // Starts at block 1 because the first slot holds stale data after the shift. Removing the
        // other whole blocks from s leaves the lost first block; with 32 octets there are none,
        // and s already is that block. This must follow the unmasking above: with 40 octets, block
        // 1 (16 to 31) overlaps the masked tail (24 to 39).
        for (std::size_t block = 1; block + 1 < n; ++block) {
            for (unsigned j = 0; j < 16; ++j)
                s[j] ^= r[16 * block + j];
        }
        std::memcpy(r, s, 16);
    }
}

// Encrypts in place, each block independently of the others, using the table lookups meant for
// public data. Empty input is accepted and does nothing.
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
        detail::beltEncryptRounds2<Tables>(first, k, second, k);
        storeBlock(p, first);
        storeBlock(p + 16, second);
    }
    // The size is a multiple of 16, so what is left here is either nothing or exactly one block.
    if (left > 0)
        storeBlock(p, encryptWords<Tables>(loadBlock(p), k));
}

void beltCompress(std::span<const std::uint8_t, 64> x, std::span<std::uint8_t, 16> s,
                  std::span<std::uint8_t, 32> y) {
    // The first 32 octets of x are the message block and the last 32 the chaining value. The sum
    // starts at zero, so after one step it equals that step's S.
    Words8 h = loadKey(x.data() + 32);
    Words4 sum{};
    compressBlocksFor(BeltData::Public)(x.data(), 1, h, sum);
    storeBlock(s.data(), sum);
    for (unsigned i = 0; i < 8; ++i)
        store32(y.data() + 4 * i, h[i]);
}

}  // namespace detail

BeltBlock beltEncryptBlock(const BeltBlock& x, const BeltKey& key) {
    BeltBlock y;
    storeBlock(y.data(),
               encryptWordsFor(BeltData::Public)(loadBlock(x.data()), loadKey(key.data())));
    return y;
}

BeltBlock beltDecryptBlock(const BeltBlock& y, const BeltKey& key) {
    BeltBlock x;
    storeBlock(x.data(), decryptWords(loadBlock(y.data()), loadKey(key.data())));
    return x;
}

// The starting chaining value is the first 32 octets of the S-box, read as little-endian words.
BeltHash::BeltHash(BeltData data) : secrecy_(data) {
    for (unsigned i = 0; i < 8; ++i)
        h_[i] = load32(detail::kBeltSbox.data() + 4 * i);
}

void BeltHash::update(ByteView data) {
    if (finished_)
        throw std::logic_error("belt-hash updated after finish");
    if (data.empty())
        return;
    // Counts octets in 128 bits over two words. Unsigned addition wraps, so a sum smaller than the
    // old value means a carry into the high word.
    const std::uint64_t before = lengthLow_;
    lengthLow_ += data.size();
    if (lengthLow_ < before)
        ++lengthHigh_;
    const std::uint8_t* p = data.data();
    std::size_t left = data.size();
    if (buffered_ > 0) {
        // Tops up a partial block first. With 20 octets buffered and 50 arriving, 12 complete the
        // block, 32 are compressed directly and 6 stay buffered.
        const std::size_t take = std::min(left, buffer_.size() - buffered_);
        std::memcpy(buffer_.data() + buffered_, p, take);
        buffered_ += take;
        p += take;
        left -= take;
        if (buffered_ < buffer_.size())
            return;
        compressBlocksFor(secrecy_)(buffer_.data(), 1, h_, s_);
        buffered_ = 0;
    }
    // The message's last block needs no special treatment (the length goes
    // into a final block of its own), so every full block is compressed at once.
    const std::size_t blocks = left / 32;
    compressBlocksFor(secrecy_)(p, blocks, h_, s_);
    p += 32 * blocks;
    left -= 32 * blocks;
    if (left > 0)
        std::memcpy(buffer_.data(), p, left);
    // Fewer than 32 octets remain buffered between calls, which finish() relies on when it pads.
    buffered_ = left;
}

BeltHashValue BeltHash::finish() {
    if (finished_)
        throw std::logic_error("belt-hash finished twice");
    // Set before the state is used up and wiped, so a later update() or finish() throws instead of
    // hashing from cleared words.
    finished_ = true;
    // Zero padding is added only to a partial block; an empty message or an exact multiple of 32
    // octets goes straight to the length block.
    if (buffered_ > 0) {
        std::fill(buffer_.begin() + static_cast<std::ptrdiff_t>(buffered_), buffer_.end(), 0);
        compressBlocksFor(secrecy_)(buffer_.data(), 1, h_, s_);
    }
    // The length in bits, 128 bits little-endian, then s.
    const std::uint64_t bitsLow = lengthLow_ << 3;
    // Multiplying the octet count by 8 pushes the top three bits of the low word into the high
    // one: 2^61 octets give bitsLow = 0 and bitsHigh = 1.
    const std::uint64_t bitsHigh = (lengthHigh_ << 3) | (lengthLow_ >> 61);
    std::array<std::uint8_t, 32> last;
    store32(last.data(), static_cast<std::uint32_t>(bitsLow));
    store32(last.data() + 4, static_cast<std::uint32_t>(bitsLow >> 32));
    store32(last.data() + 8, static_cast<std::uint32_t>(bitsHigh));
    store32(last.data() + 12, static_cast<std::uint32_t>(bitsHigh >> 32));
    storeBlock(last.data() + 16, s_);
    Words4 unused{};
    // s_ is already inside this block, so the S produced by the last step is not needed and goes
    // to a throwaway variable.
    compressBlocksFor(secrecy_)(last.data(), 1, h_, unused);
    BeltHashValue value;
    for (unsigned i = 0; i < 8; ++i)
        store32(value.data() + 4 * i, h_[i]);
    // The state may hold secrets (a private key hashed for k, an hmac key):
    // nothing of it stays behind.
    wipeSecret(buffer_.data(), buffer_.size());
    wipeSecret(last.data(), last.size());
    wipeSecret(unused.data(), sizeof unused);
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
    // mac() finishes only copies, so both members are still unfinished here and finish() does not
    // throw out of the destructor.
    ~Hmac() {
        // finish() clears the prepared key states.
        (void)inner_.finish();
        (void)outer_.finish();
    }
    Hmac(const Hmac&) = delete;
    Hmac& operator=(const Hmac&) = delete;

    // A key longer than 32 octets is replaced by its hash; a shorter one is padded by the zeros
    // the block starts with, and one of exactly 32 is used as it is.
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
        // The pad is one full block, so it is compressed at once. Each later mac() starts from
        // that state and saves two compressions, which counts in PBKDF2's loop.
        inner_.update(pad);
        for (unsigned i = 0; i < 32; ++i)
            pad[i] = block[i] ^ 0x5C;
        outer_.update(pad);
        wipeSecret(block.data(), block.size());
        wipeSecret(pad.data(), pad.size());
    }

    // Hashes the parts in order as if they were joined. Working on copies keeps the prepared
    // states intact, so one object can serve many messages.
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

// Appends the header to the key and encrypts both as one wide block, so the result is 16 octets
// longer: a 32-octet key gives 48. The 16-octet minimum for the key yields the 32 octets
// beltWideEncrypt requires.
Bytes beltKeyWrap(ByteView key, const BeltBlock& header, const BeltKey& kek) {
    if (key.size() < 16)
        throw std::invalid_argument("belt-kwp wraps keys of at least 16 octets");
    Bytes wrapped(key.begin(), key.end());
    wrapped.insert(wrapped.end(), header.begin(), header.end());
    detail::beltWideEncrypt(wrapped, kek, BeltData::Secret);
    return wrapped;
}

// Input that is too short and a header that does not match give the same empty result. The
// mismatch covers a wrong kek, a wrong header and altered data alike.
std::optional<Bytes> beltKeyUnwrap(ByteView wrapped, const BeltBlock& header, const BeltKey& kek) {
    if (wrapped.size() < 32)
        return std::nullopt;
    Bytes plain(wrapped.begin(), wrapped.end());
    detail::beltWideDecrypt(plain, kek, BeltData::Secret);
    // Compare the header without an early exit.
    std::uint8_t difference = 0;
    const std::size_t keySize = plain.size() - 16;
    // Differences from all 16 octets are collected before the decision, so the time does not show
    // where the first one is.
    for (unsigned i = 0; i < 16; ++i)
        difference |= plain[keySize + i] ^ header[i];
    if (difference != 0) {
        wipeSecret(plain.data(), plain.size());
        return std::nullopt;
    }
    plain.resize(keySize);
    return plain;
}

// Derives length octets in 32-octet blocks with hmac-hbelt keyed by the password. A length of 0
// gives an empty result.
Bytes beltPbkdf2(ByteView password, ByteView salt, std::uint32_t iterations, std::size_t length) {
    if (iterations == 0)
        throw std::invalid_argument("PBKDF2 needs at least one iteration");
    const Hmac hmac(password);
    Bytes out;
    // Reserving the full length keeps the inserts from reallocating, which would leave pieces of
    // the derived key in freed memory.
    out.reserve(length);
    for (std::uint32_t blockIndex = 1; out.size() < length; ++blockIndex) {
        // The block number starts at 1 and is encoded most significant octet first, unlike the
        // little-endian words elsewhere in this code.
        const std::uint8_t counter[4] = {static_cast<std::uint8_t>(blockIndex >> 24),
                                         static_cast<std::uint8_t>(blockIndex >> 16),
                                         static_cast<std::uint8_t>(blockIndex >> 8),
                                         static_cast<std::uint8_t>(blockIndex)};
        BeltHashValue u = hmac.mac({salt, ByteView(counter, 4)});
        BeltHashValue t = u;
        // The first iteration is already in t, so the loop starts at 1 and does not run at all for
        // iterations = 1.
        for (std::uint32_t i = 1; i < iterations; ++i) {
            u = hmac.mac({u});
            for (unsigned j = 0; j < 32; ++j)
                t[j] ^= u[j];
        }
        // The last block may be cut short: a length of 40 takes 32 octets, then 8.
        const std::size_t take = std::min<std::size_t>(32, length - out.size());
        out.insert(out.end(), t.begin(), t.begin() + static_cast<std::ptrdiff_t>(take));
        wipeSecret(u.data(), u.size());
        wipeSecret(t.data(), t.size());
    }
    return out;
}

}  // namespace kordon::crypto
