/*
 * Checks the password-protected file that holds a private key, from sealing to opening and
 * storing. The fixture seals a fresh key in memory, and the tests open it, cut it, flip its bytes
 * or rewrite its fields. Two stages can refuse a container: reading the header, which needs no
 * password, and unsealing, which does. Tests that must get past the checksum recompute it with a
 * helper after editing, so the refusal comes from the later check. The last tests cover bad
 * sealing arguments, writing to disk and the names a container may have.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "crypto/Belt.h"
#include "crypto/KeyContainer.h"
#include "support/TemporaryFolder.h"

namespace kordon::crypto {
namespace {

// The byte range of the iteration count in the layout.
constexpr std::size_t kIterationsOffset = 9;

// Replaces the last 32 bytes with the hash of everything before them. The file comes in by value,
// so the caller's container stays as it was. It must hold at least 32 bytes, otherwise end() - 32
// would point before its beginning.
Bytes withChecksum(Bytes file) {
    file.erase(file.end() - 32, file.end());
    BeltHashValue checksum = BeltHash::digest(file);
    file.insert(file.end(), checksum.begin(), checksum.end());
    return file;
}

// Members are initialised in the order they are declared, and file is sealed from key, so key has
// to stay first.
class KeyContainerTest : public ::testing::Test {
protected:
    BignPrivateKey key = bignGenerateKey();
    Bytes file = sealKeyContainer(key, "correct horse");
};

TEST_F(KeyContainerTest, OpensWithItsPasswordOnly) {
    EXPECT_EQ(unsealKeyContainer(file, "correct horse"), key);
    EXPECT_EQ(readKeyContainerHeader(file).publicKey, bignPublicKey(key));
    EXPECT_EQ(readKeyContainerHeader(file).iterations, kKeyContainerIterations);
    // Near misses of the real password: last letter missing, other case, a trailing space, nothing
    // at all. Each must give the wrong-password kind, not the damage kind, because the file itself
    // is intact.
    for (const char* wrong : {"correct hors", "Correct horse", "correct horse ", ""}) {
        SCOPED_TRACE(wrong);
        try {
            unsealKeyContainer(file, wrong);
            ADD_FAILURE() << "a wrong password opened the container";
        } catch (const KeyContainerError& error) {
            EXPECT_EQ(error.kind(), KeyContainerError::Kind::WrongPassword);
        }
    }
}

TEST_F(KeyContainerTest, NeverHoldsTheKeyInTheClearAndSaltsEveryFile) {
    // Looks for the needle as one unbroken run of bytes.
    auto contains = [](const Bytes& haystack, ByteView needle) {
        return std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end()) !=
               haystack.end();
    };
    EXPECT_FALSE(contains(file, key));
    // Key and password are the same as in the fixture, so a differing wrapped key has to come from
    // the new salt.
    Bytes again = sealKeyContainer(key, "correct horse");
    EXPECT_NE(readKeyContainerHeader(again).salt, readKeyContainerHeader(file).salt);
    EXPECT_NE(readKeyContainerHeader(again).wrappedKey, readKeyContainerHeader(file).wrappedKey);
}

TEST_F(KeyContainerTest, EveryTruncationAndEveryFlippedByteIsReportedAsDamage) {
    // Lengths run from 0 to size - 1; the full length is left out because that container opens.
    // The password is right throughout, so a wrong-password answer here would mislead the user
    // about a damaged file.
    for (std::size_t length = 0; length < file.size(); ++length) {
        SCOPED_TRACE(length);
        try {
            unsealKeyContainer(ByteView(file).first(length), "correct horse");
            ADD_FAILURE() << "a truncated container opened";
        } catch (const KeyContainerError& error) {
            EXPECT_EQ(error.kind(), KeyContainerError::Kind::Corrupted) << error.what();
        }
    }
    for (std::size_t i = 0; i < file.size(); ++i) {
        SCOPED_TRACE(i);
        Bytes damaged = file;
        // Flipping one bit always changes the byte. The loop also reaches the 32 checksum bytes,
        // and no password is needed to notice the damage.
        damaged[i] ^= 0x04;
        EXPECT_THROW(readKeyContainerHeader(damaged), KeyContainerError);
    }
}

TEST_F(KeyContainerTest, RefusesAWeakenedIterationCountEvenWithAMatchingChecksum) {
    Bytes weakened = file;
    // The count is stored in four bytes, most significant first, so 0, 0, 0, 1 reads as one
    // iteration.
    weakened[kIterationsOffset] = 0;
    weakened[kIterationsOffset + 1] = 0;
    weakened[kIterationsOffset + 2] = 0;
    weakened[kIterationsOffset + 3] = 1;
    // Without a fresh checksum the header would be refused for damage before the count mattered.
    // The message is checked below because both refusals share the Corrupted kind.
    weakened = withChecksum(weakened);
    try {
        readKeyContainerHeader(weakened);
        ADD_FAILURE() << "one iteration was accepted";
    } catch (const KeyContainerError& error) {
        EXPECT_EQ(error.kind(), KeyContainerError::Kind::Corrupted);
        EXPECT_NE(std::string(error.what()).find("iteration"), std::string::npos);
    }
}

TEST_F(KeyContainerTest, AWrappedKeyRewrittenWithAValidChecksumStillFailsToOpen) {
    Bytes swapped = file;
    // The checksum fills the last 32 bytes, so size - 33 is the byte just before it: in a file of
    // 100 bytes the checksum is 68 to 99 and this is 67.
    swapped[swapped.size() - 33] ^= 0x01;  // last byte of the wrapped key
    swapped = withChecksum(swapped);
    // The header reader has no password and the checksum matches, so it cannot notice the changed
    // key; unsealing must.
    EXPECT_NO_THROW(readKeyContainerHeader(swapped));
    EXPECT_THROW(unsealKeyContainer(swapped, "correct horse"), KeyContainerError);
}

TEST(KeyContainer, RefusesBadSealingArguments) {
    BignPrivateKey key = bignGenerateKey();
    EXPECT_THROW(sealKeyContainer(key, ""), std::invalid_argument);
    // One below the minimum is the nearest count that must be refused.
    EXPECT_THROW(sealKeyContainer(key, "pw", kKeyContainerMinIterations - 1),
                 std::invalid_argument);
    EXPECT_THROW(sealKeyContainer(BignPrivateKey{}, "pw"), std::invalid_argument);
}

TEST(KeyContainer, WritesAtomicallyForItsOwnerOnly) {
    testing::TemporaryFolder folder;
    auto path = folder.file("a.key");
    writeKeyContainerFile(path, toBytes("first"));
    // The second write goes to the same path and must replace the first content whole.
    writeKeyContainerFile(path, toBytes("second"));
    EXPECT_EQ(readKeyContainerFile(path), toBytes("second"));
    auto permissions = std::filesystem::status(path).permissions();
    // The mask drops the owner's bits: mode 0600 leaves nothing, while 0640 would leave the
    // group's read bit and fail.
    EXPECT_EQ(
        permissions & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
        std::filesystem::perms::none);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder.path()))
        ++files;
    EXPECT_EQ(files, 1u);  // no temporary file left behind
    // The parent folder does not exist, and the write must fail instead of creating it.
    EXPECT_THROW(writeKeyContainerFile(folder.file("missing/a.key"), toBytes("x")),
                 KeyContainerError);
    EXPECT_THROW(readKeyContainerFile(folder.file("none.key")), KeyContainerError);
}

TEST(KeyContainer, ContainerNamesCannotLeaveTheKeysFolder) {
    for (const char* good : {"kordon-0102", "A_b.c", "x"})
        EXPECT_TRUE(isValidContainerName(good)) << good;
    // Refused are the empty name, a leading dot, both kinds of slash, a space and letters outside
    // ASCII. A dot inside a name is fine, as "A_b.c" above shows.
    for (const char* bad : {"", "..", "../x", "a/b", ".hidden", "a b", "имя", "a\\b"}) {
        EXPECT_FALSE(isValidContainerName(bad)) << bad;
    }
}

}  // namespace
}  // namespace kordon::crypto
