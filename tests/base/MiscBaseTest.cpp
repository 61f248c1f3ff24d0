/*
 * Checks three small helpers through their return values: conversion between bytes and hexadecimal
 * text, generated identifiers, and the folders worked out from the path of the running program.
 * The tests share no state and can run in any order. Expected values are literals, apart from the
 * identifiers, whose layout and uniqueness are tested instead.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/Guid.h"
#include "base/Hex.h"
#include "base/InstallDir.h"

namespace kordon {
namespace {

TEST(Hex, RoundTripAndErrors) {
    Bytes bytes{0x00, 0xAB, 0x7F, 0xFF};
    EXPECT_EQ(toHex(bytes), "00AB7FFF");
    EXPECT_EQ(toHex(bytes, HexCase::Lower), "00ab7fff");
    EXPECT_EQ(fromHex("00ab7FFF"), bytes);
    EXPECT_EQ(fromHex("00 AB 7F FF"), bytes);
    // Spaces may separate whole pairs but not split one: "A B" and "12 3" fail where "00 AB 7F FF"
    // passes. "0" has an odd digit count.
    for (const char* bad : {"0", "0G", "A B", "12 3"}) {
        EXPECT_THROW(fromHex(bad), HexError) << bad;
    }
}

// 8-4-4-4-12 upper-case hex digits, version 4, RFC 4122 variant.
bool hasGuidLayout(const std::string& guid) {
    if (guid.size() != 36)
        return false;
    for (size_t i = 0; i < guid.size(); ++i) {
        bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        char c = guid[i];
        // Catches both a missing dash and a dash in a digit's place.
        if (dash != (c == '-'))
            return false;
        if (!dash && !((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')))
            return false;
    }
    // Index 14 opens the third group and holds the version. Index 19 opens the fourth, where the
    // variant's top bits 10 leave 8 to B.
    return guid[14] == '4' && std::string("89AB").find(guid[19]) != std::string::npos;
}

TEST(Guid, UpperCaseWithoutBracesAndUnique) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        std::string guid = newGuid();
        EXPECT_TRUE(hasGuidLayout(guid)) << guid;
        seen.insert(guid);
    }
    // Version and variant fit here, so lower case alone makes it fail.
    EXPECT_FALSE(hasGuidLayout("3f2504e0-4f89-41d3-9a0c-0305e82c3301"));
    EXPECT_EQ(seen.size(), 100u);
}

TEST(InstallDir, SuiteRootIsTheParentOfAnExeFolder) {
    struct Case {
        const char* executable;
        const char* root;
    } cases[] = {
        {"/opt/Norim/EXE/Kordon", "/opt/Norim"},
        {"/opt/Norim/exe/Kordon", "/opt/Norim"},
        {"/opt/Kordon/Kordon", "/opt/Kordon"},
        {"/opt/Norim/Exe/Kordon", "/opt/Norim"},
        // "EXE" inside other names is no folder of programs.
        {"/home/alexey/Kordon/Kordon", "/home/alexey/Kordon"},
        {"/opt/Norim/EXE2/Kordon", "/opt/Norim/EXE2"},
        {"/opt/Norim/myexe/Kordon", "/opt/Norim/myexe"},
        {"/opt/EXE/Norim/Kordon", "/opt/EXE/Norim"},
        {"/EXE/Kordon", "/"},
    };
    // The folder directly above the program decides, in either letter case:
    // "/opt/EXE/Norim/Kordon" keeps "/opt/EXE/Norim".
    for (const auto& c : cases) {
        EXPECT_EQ(InstallDir(c.executable).suiteRoot(), std::filesystem::path(c.root))
            << c.executable;
    }
    InstallDir dir("/opt/Kordon/Kordon");
    EXPECT_EQ(dir.settingsFile(), std::filesystem::path("/opt/Kordon/Shlagbaum.ini"));
    EXPECT_EQ(dir.tempFolder(), std::filesystem::path("/opt/Kordon/temp"));
}

TEST(InstallDir, ProductExecutableIsRecognisedByName) {
    EXPECT_TRUE(InstallDir("/x/Kordon").isKordonExecutable());
    EXPECT_TRUE(InstallDir("/x/kordon-test").isKordonExecutable());
    EXPECT_FALSE(InstallDir("/x/Declarant").isKordonExecutable());
}

}  // namespace
}  // namespace kordon
