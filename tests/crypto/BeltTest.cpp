// belt beyond the standard's vectors: streaming, and the modes the key
// containers rely on.
#include <gtest/gtest.h>

#include <random>

#include "base/Hex.h"
#include "crypto/Belt.h"
#include "crypto/detail/BeltInternal.h"
#include "crypto/detail/BeltRounds.h"
#include "crypto/detail/CryptoPath.h"

namespace kordon::crypto {
namespace {

// Draws from the caller's generator by reference, so successive calls continue one seeded sequence
// and a failing case repeats on the next run. Each octet is the low 8 bits of one draw.
Bytes randomBytes(std::mt19937& random, std::size_t size) {
    Bytes out(size);
    for (auto& octet : out)
        octet = static_cast<std::uint8_t>(random());
    return out;
}

// Further examples of STB 34.101.31 (appendix A) and STB 34.101.47 (appendix
// B, hmac-hbelt) that the shared vector file leaves out. Their inputs are
// slices [from, from + length) of the table H.
struct Slice {
    // An offset into the 256 octets of H. from + length must stay within 256, since sliceOfH does
    // not check it; the furthest slice used here ends at 192 + 32 = 224.
    std::size_t from;
    std::size_t length;
};

Bytes sliceOfH(Slice slice) {
    const auto sbox = detail::beltSbox();
    return Bytes(sbox.begin() + static_cast<std::ptrdiff_t>(slice.from),
                 sbox.begin() + static_cast<std::ptrdiff_t>(slice.from + slice.length));
}

template <std::size_t N>
std::array<std::uint8_t, N> fixedSliceOfH(std::size_t from) {
    std::array<std::uint8_t, N> out{};
    const Bytes bytes = sliceOfH({from, N});
    std::copy(bytes.begin(), bytes.end(), out.begin());
    return out;
}

enum class Operation { BlockDecrypt, WideDecrypt, KeyWrap, KeyUnwrap, Hmac };

// How the slices are read depends on the operation. BlockDecrypt, WideDecrypt and the key wraps
// take 32 octets from key.from, while Hmac uses the key's full length. AllHold reads extra only
// for KeyWrap and takes the hmac's message from input.
struct StandardExample {
    const char* table;
    Operation operation;
    Slice input;
    Slice key;
    Slice extra;  // the key wrap's header, the hmac's message
    // Upper-case hex compared as text with toHex. For KeyUnwrap it holds two values split by a
    // bar: the unwrapped key, then the header that has to be passed in.
    const char* expected;
};

// A.9 has 36 octets, which is not a multiple of 16, so the wide block is also tried on a ragged
// length. A.8 and A.30 share input and key: the unwrapped key and header of A.30 are A.8's 48
// octets cut after the 32nd. The hmac keys of 29, 32 and 42 octets lie below, at and above the
// 32-octet block.
const StandardExample kStandardExamples[] = {
    {"A.4",
     Operation::BlockDecrypt,
     {64, 16},
     {160, 32},
     {0, 0},
     "0DC5300600CAB840B38448E5E993F421"},
    {"A.8",
     Operation::WideDecrypt,
     {64, 48},
     {160, 32},
     {0, 0},
     "92632EE0C21AD9E09A39343E5C07DAA4889B03F2E6847EB152EC99F7A4D9F154B5EF68D8E4A39E567153DE13D7225"
     "4EE"},
    {"A.9",
     Operation::WideDecrypt,
     {64, 36},
     {160, 32},
     {0, 0},
     "DF3F882230BAAFFC92F05660321172310E3CB2182681EF43102E67175E177BD75E93E4E8"},
    {"A.29",
     Operation::KeyWrap,
     {0, 32},
     {128, 32},
     {32, 16},
     "49A38EE108D6C742E52B774F00A6EF98B106CBD13EA4FB0680323051BC04DF76E487B055C69BCF541176169F1DC9F"
     "6C8"},
    {"A.30",
     Operation::KeyUnwrap,
     {64, 48},
     {160, 32},
     {0, 0},
     "92632EE0C21AD9E09A39343E5C07DAA4889B03F2E6847EB152EC99F7A4D9F154|"
     "B5EF68D8E4A39E567153DE13D72254EE"},
    {"B.1-1",
     Operation::Hmac,
     {192, 32},
     {128, 29},
     {0, 0},
     "D4828E6312B08BB83C9FA6535A4635549E411FD11C0D8289359A1130E930676B"},
    {"B.1-2",
     Operation::Hmac,
     {192, 32},
     {128, 32},
     {0, 0},
     "41FFE8645AEC0612E952D2CDF8DD508F3E4A1D9B53F6A1DB293B19FE76B1879F"},
    {"B.1-3",
     Operation::Hmac,
     {192, 32},
     {128, 42},
     {0, 0},
     "7D01B84D2315C332277B3653D7EC64707EBA7CDFF7FF70077B1DECBD68F2A144"},
};

TEST(BeltStandardExamples, AllHold) {
    for (const auto& example : kStandardExamples) {
        // Adds the example's name to a failure message, since all rows run through the same few
        // checks.
        SCOPED_TRACE(example.table);
        const Bytes input = sliceOfH(example.input);
        const std::string expected = example.expected;
        switch (example.operation) {
            case Operation::BlockDecrypt: {
                BeltBlock y;
                // The row's input must be exactly 16 octets, because the copy takes its length
                // from input and not from y.
                std::copy(input.begin(), input.end(), y.begin());
                EXPECT_EQ(toHex(ByteView(beltDecryptBlock(y, fixedSliceOfH<32>(example.key.from)))),
                          expected);
                break;
            }
            case Operation::WideDecrypt: {
                // beltWideDecrypt works in place, so it gets a copy and the const input stays as
                // it was.
                Bytes data = input;
                detail::beltWideDecrypt(data, fixedSliceOfH<32>(example.key.from));
                EXPECT_EQ(toHex(data), expected);
                break;
            }
            case Operation::KeyWrap: {
                const auto header = fixedSliceOfH<16>(example.extra.from);
                const auto kek = fixedSliceOfH<32>(example.key.from);
                const Bytes wrapped = beltKeyWrap(input, header, kek);
                EXPECT_EQ(toHex(wrapped), expected);
                // Comparing with an optional catches both a refusal (an empty optional) and a
                // wrong key in one check.
                EXPECT_EQ(beltKeyUnwrap(wrapped, header, kek), std::optional<Bytes>(input));
                break;
            }
            case Operation::KeyUnwrap: {
                // With a 32-octet key the bar is at index 64: substr(0, 64) is the key and
                // substr(65) the 32 digits of the 16-octet header.
                const auto bar = expected.find('|');
                BeltBlock header;
                const Bytes headerBytes = fromHex(expected.substr(bar + 1));
                std::copy(headerBytes.begin(), headerBytes.end(), header.begin());
                const auto unwrapped =
                    beltKeyUnwrap(input, header, fixedSliceOfH<32>(example.key.from));
                // ASSERT and not EXPECT, because the next line dereferences the optional. A
                // refusal here ends the whole test, so later rows do not run.
                ASSERT_TRUE(unwrapped.has_value());
                EXPECT_EQ(toHex(*unwrapped), expected.substr(0, bar));
                break;
            }
            case Operation::Hmac:
                EXPECT_EQ(toHex(ByteView(beltHmac(sliceOfH(example.key), input))), expected);
                break;
        }
    }
}

// An empty message gives the hash no data block to process, only its closing step. Only the first
// four and the last two octets of the value are compared.
TEST(BeltHash, EmptyMessageHasNoBlocks) {
    const std::string hex = toHex(ByteView(BeltHash::digest({})));
    EXPECT_EQ(hex.substr(0, 8), "EB6BA8BD");
    EXPECT_EQ(hex.substr(hex.size() - 4), "8C7E");
}

TEST(BeltHash, AnySplitOfTheInputGivesTheSameValue) {
    std::mt19937 random(7);
    // The sizes lie around the 32-octet block: one short of it, exact, one over, two full blocks,
    // and longer messages with and without a partial last block.
    for (std::size_t size : {1u, 31u, 32u, 33u, 64u, 95u, 200u, 1000u}) {
        const Bytes message = randomBytes(random, size);
        const BeltHashValue whole = BeltHash::digest(message);
        // Cuts at 0 and at size make one of the two updates empty, which must leave the state
        // alone. size - 1 cannot wrap because the smallest size is 1; for that size several cuts
        // coincide, which only repeats a check.
        for (std::size_t cut :
             {std::size_t{0}, std::size_t{1}, size / 3, size / 2, size - 1, size}) {
            BeltHash hash;
            hash.update(ByteView(message).first(cut));
            hash.update(ByteView(message).subspan(cut));
            EXPECT_EQ(hash.finish(), whole) << size << " cut at " << cut;
        }
    }
}

TEST(BeltHash, LengthAndContentBothCount) {
    // A trailing zero octet must change the value: padding is not ambiguous.
    const Bytes a = fromHex("0102030405");
    const Bytes b = fromHex("010203040500");
    // Filling 31 zero octets up to a block with zeros gives the same block as 32 zero octets, so
    // these two can differ only if the length enters the value. The last check separates one zero
    // block from no block at all.
    const Bytes c = Bytes(32, 0);
    const Bytes d = Bytes(31, 0);
    EXPECT_NE(BeltHash::digest(a), BeltHash::digest(b));
    EXPECT_NE(BeltHash::digest(c), BeltHash::digest(d));
    EXPECT_NE(BeltHash::digest(c), BeltHash::digest({}));
}

TEST(BeltHash, RefusesUseAfterFinish) {
    BeltHash hash;
    hash.update(fromHex("00"));
    (void)hash.finish();
    // After finish both calls must throw, so a finished object can neither take more data nor hand
    // out a second value.
    EXPECT_THROW(hash.update(fromHex("00")), std::logic_error);
    EXPECT_THROW((void)hash.finish(), std::logic_error);
}

// Each constant-time lookup of H gives H of every octet in every position:
// the word-at-a-time walk (the one for processors other than x86-64), the
// SSE2 comparison and the pshufb rows.
TEST(BeltLookupPaths, TheConstantTimeSubstitutionIsH) {
    const auto sbox = detail::beltSbox();
    for (unsigned x = 0; x < 256; ++x) {
        for (unsigned position = 0; position < 4; ++position) {
            // Puts x in one octet and 0x5A in the next, wrapping from the top octet to the bottom
            // one. For x = 0x12 and position 3, u is 0x1200005A. The second non-zero octet shows
            // up a lookup that lets neighbouring octets disturb each other.
            const std::uint32_t u = (x << (8 * position)) | (0x5Au << (8 * ((position + 1) % 4)));
            std::uint32_t expected = 0;
            for (unsigned j = 0; j < 4; ++j)
                expected |= static_cast<std::uint32_t>(sbox[(u >> (8 * j)) & 0xFF]) << (8 * j);
            EXPECT_EQ(detail::ScanLookups<false>::substitutePlain(u), expected) << x;
            EXPECT_EQ(detail::ScanLookups<false>::substitute(u), expected) << x;
            // The true variant runs SSSE3 instructions, which fault on a processor without them,
            // so it is called only after the check.
            if (detail::cpuHasSsse3()) {
                EXPECT_EQ(detail::ScanLookups<true>::substitute(u), expected) << x;
            }
        }
    }
}

// Every way of looking up H (the tables, the tables with bextr, the
// constant-time scan with and without pshufb) gives the plain tables' values:
// belt-hash of every length up to a few blocks and of a long message,
// belt-wblock of every length it takes up to a few blocks, and bign's k.
TEST(BeltLookupPaths, EveryPathGivesThePlainTablesValues) {
    using detail::CryptoPaths;
    // The chosen paths are shared by the whole process, so they are saved here and put back at the
    // end; otherwise later tests would run on the last path tried. The checks in between are
    // EXPECTs, which do not return early, so a mismatch still reaches the restore.
    const CryptoPaths before = detail::cryptoPaths();
    std::mt19937 random(11);
    Bytes message(10000);
    for (auto& octet : message)
        octet = static_cast<std::uint8_t>(random());
    BeltKey key;
    for (auto& octet : key)
        octet = static_cast<std::uint8_t>(random());
    // 0 to 100 gives 101 lengths, and 10000 is the last. The order matters: hashes[i] in Values
    // belongs to hashLengths[i].
    const std::vector<std::size_t> hashLengths = [] {
        std::vector<std::size_t> lengths;
        for (std::size_t n = 0; n <= 100; ++n)
            lengths.push_back(n);
        lengths.push_back(10000);
        return lengths;
    }();

    // Results by position: wide[i] is the encryption of the first 32 + i octets of the message, so
    // it has 49 entries for lengths 32 to 80.
    struct Values {
        std::vector<BeltHashValue> hashes;
        std::vector<Bytes> wide;
    };
    // Runs on whichever paths are set at the time of the call, so the caller must set them first.
    // Message and key are the same for each call, which is what makes the results comparable.
    const auto compute = [&](BeltData secrecy) {
        Values values;
        for (std::size_t n : hashLengths) {
            BeltHash hash(secrecy);
            hash.update(ByteView(message.data(), n));
            values.hashes.push_back(hash.finish());
        }
        for (std::size_t n = 32; n <= 80; ++n) {
            Bytes data(message.begin(), message.begin() + static_cast<std::ptrdiff_t>(n));
            detail::beltWideEncrypt(data, key, secrecy);
            values.wide.push_back(data);
            // Decrypting on the same path checks the inverse too; a decryption fault would not
            // show in the stored values, which hold only ciphertexts.
            detail::beltWideDecrypt(data, key, secrecy);
            EXPECT_EQ(toHex(data), toHex(ByteView(message.data(), n))) << n;
        }
        return values;
    };

    // The reference values come from the path with all flags off and public data, that is, from
    // the plain tables. The loop below runs this combination again as its first case.
    detail::setCryptoPathsForTesting(CryptoPaths{});
    const Values plain = compute(BeltData::Public);
    std::vector<std::pair<const char*, CryptoPaths>> paths = {{"portable", CryptoPaths{}}};
    if (detail::cpuHasBmi1())
        paths.push_back({"bmi", CryptoPaths{.beltBextr = true}});
    if (detail::cpuHasSsse3())
        paths.push_back({"ssse3", CryptoPaths{.beltPshufb = true}});
    for (const auto& [name, path] : paths) {
        detail::setCryptoPathsForTesting(path);
        for (const BeltData secrecy : {BeltData::Public, BeltData::Secret}) {
            SCOPED_TRACE(std::string(name) +
                         (secrecy == BeltData::Secret ? ", constant time" : ", tables"));
            const Values values = compute(secrecy);
            for (std::size_t i = 0; i < hashLengths.size(); ++i)
                EXPECT_EQ(toHex(values.hashes[i]), toHex(plain.hashes[i])) << hashLengths[i];
            // Addition binds tighter than the stream operator, so the message shows the length: i
            // = 5 prints 37.
            for (std::size_t i = 0; i < plain.wide.size(); ++i)
                EXPECT_EQ(toHex(values.wide[i]), toHex(plain.wide[i])) << 32 + i;
        }
    }
    detail::setCryptoPathsForTesting(before);
}

TEST(BeltBlock, DecryptInvertsEncryptForRandomKeys) {
    std::mt19937 random(11);
    for (int round = 0; round < 50; ++round) {
        BeltKey key;
        BeltBlock x;
        for (auto& octet : key)
            octet = static_cast<std::uint8_t>(random());
        for (auto& octet : x)
            octet = static_cast<std::uint8_t>(random());
        const BeltBlock y = beltEncryptBlock(x, key);
        // A cipher that returned its input would pass the round trip below, so the ciphertext must
        // also differ from the plaintext.
        EXPECT_NE(y, x);
        EXPECT_EQ(beltDecryptBlock(y, key), x);
    }
}

// belt-block over a run of blocks, two at a time, is belt-block on each; the
// size must be whole blocks.
TEST(BeltBlock, RunsOfBlocksEncryptAsEachBlockAlone) {
    std::mt19937 random(12);
    BeltKey key;
    for (auto& octet : key)
        octet = static_cast<std::uint8_t>(random());
    // Even and odd counts both matter when blocks go in pairs: 7 is three pairs and one left over,
    // 1 is a lone block, and 0 must leave empty data empty.
    for (const std::size_t blocks : {0u, 1u, 2u, 3u, 4u, 7u, 64u}) {
        SCOPED_TRACE(blocks);
        Bytes data(16 * blocks);
        for (auto& octet : data)
            octet = static_cast<std::uint8_t>(random());
        Bytes expected;
        // The expected blocks are collected before the run is encrypted, because beltEncryptBlocks
        // overwrites data.
        for (std::size_t i = 0; i < blocks; ++i) {
            BeltBlock block;
            std::copy_n(data.begin() + static_cast<std::ptrdiff_t>(16 * i), 16, block.begin());
            const BeltBlock encrypted = beltEncryptBlock(block, key);
            expected.insert(expected.end(), encrypted.begin(), encrypted.end());
        }
        detail::beltEncryptBlocks(data, key);
        EXPECT_EQ(data, expected);
    }
    // 20 octets are one block and 4 octets over, which must be refused by an exception.
    Bytes ragged(20);
    EXPECT_THROW(detail::beltEncryptBlocks(ragged, key), std::invalid_argument);
}

// hmac-hbelt against its definition H((K ^ opad) || H((K ^ ipad) || X)) with
// the key padded to 32 octets, or hashed first when it is longer.
BeltHashValue hmacByDefinition(ByteView key, ByteView message) {
    // Starts as 32 zeros, so a shorter key is padded simply by copying it over the front; an empty
    // key leaves all zeros.
    Bytes block(32, 0);
    // A key of exactly 32 octets is used as it is; 33 is the first length that is replaced by its
    // hash.
    if (key.size() > 32) {
        const auto hashed = BeltHash::digest(key);
        std::copy(hashed.begin(), hashed.end(), block.begin());
    } else {
        std::copy(key.begin(), key.end(), block.begin());
    }
    Bytes inner;
    for (auto octet : block)
        inner.push_back(octet ^ 0x36);
    inner.insert(inner.end(), message.begin(), message.end());
    const auto innerValue = BeltHash::digest(inner);
    Bytes outer;
    for (auto octet : block)
        outer.push_back(octet ^ 0x5C);
    outer.insert(outer.end(), innerValue.begin(), innerValue.end());
    return BeltHash::digest(outer);
}

TEST(BeltHmac, MatchesTheConstructionForShortExactAndLongKeys) {
    std::mt19937 random(3);
    // 0, 1 and 16 are padded, 32 fits exactly, and 33 and 100 are hashed first, so both branches
    // of hmacByDefinition and the boundary between them are covered.
    for (std::size_t keySize : {0u, 1u, 16u, 32u, 33u, 100u}) {
        const Bytes key = randomBytes(random, keySize);
        const Bytes message = randomBytes(random, 77);
        EXPECT_EQ(beltHmac(key, message), hmacByDefinition(key, message)) << keySize;
    }
}

// STB 34.101.45 appendix E, example E.5: the password is the text
// "B194BAC80A08F53B", the salt 8 octets of H from 192, 10000 iterations.
TEST(BeltPbkdf2, StandardExample) {
    const Bytes derived = beltPbkdf2(toBytes("B194BAC80A08F53B"), sliceOfH({192, 8}), 10000, 32);
    EXPECT_EQ(toHex(derived), "3D331BBBB1FBBB40E4BF22F6CB9A689EF13A77DC09ECF93291BFE42439A72E7D");
}

TEST(BeltPbkdf2, FirstBlockOfOneIterationIsHmacOfSaltAndCounter) {
    const Bytes password = toBytes("B194BAC8");
    const Bytes salt = fromHex("BE32971343FC9A48");
    Bytes saltAndCounter = salt;
    // The block counter follows the salt as four octets, most significant first, and starts at 1:
    // 00 00 00 01.
    for (std::uint8_t octet : {0, 0, 0, 1})
        saltAndCounter.push_back(octet);
    const auto u1 = beltHmac(password, saltAndCounter);
    // 32 octets are exactly one hmac value, so with one iteration the output is U1 whole and
    // uncut.
    const Bytes derived = beltPbkdf2(password, salt, 1, 32);
    EXPECT_EQ(toHex(derived), toHex(ByteView(u1)));
    // Two iterations: U1 ^ HMAC(U1).
    const auto u2 = beltHmac(password, u1);
    Bytes expected(32);
    for (unsigned i = 0; i < 32; ++i)
        expected[i] = u1[i] ^ u2[i];
    EXPECT_EQ(toHex(beltPbkdf2(password, salt, 2, 32)), toHex(expected));
}

TEST(BeltPbkdf2, LongerOutputsExtendShorterOnes) {
    const Bytes password = toBytes("пароль");
    const Bytes salt = fromHex("0011223344556677");
    // 70 octets need three hmac values, 32 + 32 + 6, while 20 octets are part of the first. The
    // requested length must not enter the derivation, so the short output is a prefix of the long
    // one.
    const Bytes long70 = beltPbkdf2(password, salt, 100, 70);
    const Bytes short20 = beltPbkdf2(password, salt, 100, 20);
    // The size is asserted first because std::equal below reads 20 octets of long70 without
    // knowing where it ends.
    ASSERT_EQ(long70.size(), 70u);
    EXPECT_TRUE(std::equal(short20.begin(), short20.end(), long70.begin()));
    EXPECT_NE(beltPbkdf2(password, salt, 101, 20), short20);
    EXPECT_THROW(beltPbkdf2(password, salt, 0, 20), std::invalid_argument);
}

TEST(BeltKeyWrap, RoundTripsAndRefusesWrongKeyHeaderOrData) {
    std::mt19937 random(5);
    // 16 is the shortest key that wraps; 17 and 31 are not whole blocks.
    for (std::size_t size : {16u, 17u, 31u, 32u, 48u}) {
        const Bytes key = randomBytes(random, size);
        BeltKey kek;
        for (auto& octet : kek)
            octet = static_cast<std::uint8_t>(random());
        BeltBlock header{};
        header[0] = 0x42;
        const Bytes wrapped = beltKeyWrap(key, header, kek);
        // Wrapping adds the 16 octets of the header, so a 17-octet key becomes 33 octets.
        ASSERT_EQ(wrapped.size(), size + 16);
        EXPECT_NE(Bytes(wrapped.begin(), wrapped.begin() + static_cast<std::ptrdiff_t>(size)), key);
        const auto unwrapped = beltKeyUnwrap(wrapped, header, kek);
        ASSERT_TRUE(unwrapped.has_value());
        EXPECT_EQ(*unwrapped, key);

        BeltKey otherKek = kek;
        // Flipping one bit of the key, the header or the wrapped data must be enough for a
        // refusal. A refusal is an empty optional, not an exception.
        otherKek[31] ^= 1;
        EXPECT_FALSE(beltKeyUnwrap(wrapped, header, otherKek).has_value());
        BeltBlock otherHeader = header;
        otherHeader[15] ^= 0x80;
        EXPECT_FALSE(beltKeyUnwrap(wrapped, otherHeader, kek).has_value());
        // The first, middle and last octets are changed in turn, so damage is noticed wherever it
        // falls and not just where the header was.
        for (std::size_t position : {std::size_t{0}, wrapped.size() / 2, wrapped.size() - 1}) {
            Bytes corrupted = wrapped;
            corrupted[position] ^= 0x01;
            EXPECT_FALSE(beltKeyUnwrap(corrupted, header, kek).has_value()) << position;
        }
        EXPECT_FALSE(
            beltKeyUnwrap(ByteView(wrapped).first(wrapped.size() - 1), header, kek).has_value());
    }
    // The smallest wrapped key is 16 + 16 = 32 octets, so 31 are refused. Unwrapping reports a bad
    // length by an empty optional, whereas wrapping a key that is too short throws.
    EXPECT_FALSE(beltKeyUnwrap(Bytes(31, 0), BeltBlock{}, BeltKey{}).has_value());
    EXPECT_THROW(beltKeyWrap(Bytes(15, 1), BeltBlock{}, BeltKey{}), std::invalid_argument);
}

}  // namespace
}  // namespace kordon::crypto
