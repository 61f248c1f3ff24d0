// kordon-tool key import, new and export, run as a user or a script runs
// them: containers of the standard from the reference implementation, the
// refusals and their words, and a certificate's key exported and brought back.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/Hex.h"
#include "crypto/Der.h"
#include "crypto/FileIo.h"
#include "crypto/StandardKeyContainer.h"
#include "crypto/X509Certificate.h"
#include "support/ProgramRun.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

namespace fs = std::filesystem;
using testing::readFileBytes;
using testing::testDataDir;
using ToolRun = testing::ProgramRun;

// Key containers are brought into a provider root, created there and taken out again through the
// command line, then checked by printed text, by file content and by opening them with the crypto
// library. The fixture controls which password variables a run sees and what arrives on its
// standard input, since passwords can come by either way. Reference containers supply known
// passwords and public keys to compare with. Refusals are paired with a look at the disk, either a
// count of stored containers or a check of the output file.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string referenceFile(const std::string& name) {
    return (testDataDir() / "stb78" / name).string();
}

// The file's content is returned as it is; callers that send it on standard input mostly add the
// newline themselves.
std::string referencePassword(const std::string& key) {
    return readFileBytes(referenceFile(key + ".pass"));
}

// Only the first line is used, as this is the text the tool is expected to print after "public
// key: ".
std::string referencePublicKey(const std::string& key) {
    return linesOf(readFileBytes(referenceFile(key + ".pub"))).at(0);
}

class KeyCommands : public ::testing::Test {
protected:
    // Runs a program with exactly these password variables set (the others
    // unset) and `input` as its standard input.
    ToolRun run(const std::string& program, const std::vector<std::string>& args,
                const std::vector<std::string>& variables = {}, const std::string& input = "") {
        // env requires its -u options before the assignments. Clearing the three variables keeps
        // the tester's own environment from supplying a password that a test means to be missing.
        std::vector<std::string> command = {"-u", "KORDON_PIN",   "-u", "KORDON_NEW_PIN",
                                            "-u", "KORDON_CA_PIN"};
        command.insert(command.end(), variables.begin(), variables.end());
        command.push_back(program);
        command.insert(command.end(), args.begin(), args.end());
        return testing::runProgram("env", command, folder, input);
    }
    ToolRun tool(const std::vector<std::string>& args,
                 const std::vector<std::string>& variables = {}, const std::string& input = "") {
        return run(KORDON_TOOL, args, variables, input);
    }
    // The destination is a parameter, not always root, so a test can import into a store that does
    // not yet hold the key.
    ToolRun importKey(const std::string& file, const std::string& into,
                      const std::vector<std::string>& variables, const std::string& input = "") {
        return tool({"key", "import", file, "--provider-root", into}, variables, input);
    }
    std::size_t containersIn(const std::string& folderOfRoot) const {
        const fs::path keys = fs::path(folderOfRoot) / "keys";
        std::error_code code;
        // A root into which nothing was imported may have no keys folder, and that counts as zero
        // containers, not as an error.
        if (!fs::is_directory(keys, code))
            return 0;
        // Only .key files count; {} is the default-constructed iterator that marks the end of the
        // folder.
        return static_cast<std::size_t>(
            std::count_if(fs::directory_iterator(keys), {},
                          [](const auto& entry) { return entry.path().extension() == ".key"; }));
    }

    testing::TemporaryFolder folder;
    std::string root = (folder.path() / "provider").string();
};

TEST_F(KeyCommands, ImportPrintsTheNameThenThePublicKeyOfEachReferenceContainer) {
    struct Case {
        const char* key;
        bool fromStandardInput;  // else KORDON_PIN
    };
    // Both keys go into the same root, one with its password in the variable and the other with it
    // on standard input.
    for (const Case& c : {Case{"key1", false}, Case{"key2", true}}) {
        SCOPED_TRACE(c.key);
        const std::string password = referencePassword(c.key);
        const ToolRun imported =
            c.fromStandardInput
                ? importKey(referenceFile(std::string(c.key) + ".der"), root, {}, password + "\n")
                : importKey(referenceFile(std::string(c.key) + ".der"), root,
                            {"KORDON_PIN=" + password});
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        const std::string stored = root + "/keys/" + c.key + ".key";
        EXPECT_EQ(linesOf(imported.out),
                  (std::vector<std::string>{c.key, "container: " + stored,
                                            "public key: " + referencePublicKey(c.key)}));
        // The container is stored octet for octet, so importing does not seal the key anew and its
        // password stays the same.
        EXPECT_EQ(readFileBytes(stored), readFileBytes(referenceFile(std::string(c.key) + ".der")));
    }
    // The same name twice is refused, the first one kept.
    const ToolRun again =
        importKey(referenceFile("key1.der"), root, {"KORDON_PIN=" + referencePassword("key1")});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_EQ(again.err,
              "Контейнер ключа «key1» уже есть в хранилище; задайте другое имя (--name).\n");
    // The same key is accepted under another name, so the refusal above concerns the name and not
    // the key.
    const ToolRun renamed = tool({"key", "import", referenceFile("key1.der"), "--name", "key1-copy",
                                  "--provider-root", root},
                                 {"KORDON_PIN=" + referencePassword("key1")});
    EXPECT_EQ(renamed.exitCode, 0) << renamed.err;
    EXPECT_EQ(linesOf(renamed.out).at(0), "key1-copy");
}

TEST_F(KeyCommands, AWrongPasswordImportsNothingAndSaysSo) {
    // One is a real password that belongs to the other reference key, the other a single
    // character.
    for (const std::string& wrong : {referencePassword("key2"), std::string("x")}) {
        const ToolRun imported = importKey(referenceFile("key1.der"), root, {}, wrong + "\n");
        EXPECT_EQ(imported.exitCode, 2);
        EXPECT_EQ(imported.out, "");
        // The message uses the file's name with its extension, key1.der, whereas a container
        // already in the store is called key1.
        EXPECT_EQ(imported.err,
                  "Неверный пароль контейнера ключа «key1.der»: пароль не открывает контейнер; "
                  "если пароль набран верно, файл контейнера повреждён\nКлюч не импортирован.\n");
    }
    // Neither the variable nor an input line is given. This has a message of its own, separate
    // from that of a wrong password.
    const ToolRun none = importKey(referenceFile("key1.der"), root, {}, "");
    EXPECT_EQ(none.exitCode, 2);
    EXPECT_EQ(none.err,
              "Пароль контейнера ключа не задан: задайте переменную KORDON_PIN или передайте "
              "пароль строкой стандартного ввода.\n");
    EXPECT_EQ(containersIn(root), 0u);
}

TEST_F(KeyCommands, AChangedByteIsSaidToBeDamagedAndNothingIsImported) {
    const std::string original = readFileBytes(referenceFile("key1.der"));
    struct Case {
        const char* where;
        std::size_t offset;
        // Decides which message is expected: damage to the structure is reported outright, while
        // damage that shows only on opening cannot be told from a wrong password.
        bool beforeThePassword;  // found in the structure, before the password is asked
    };
    // Offsets into key1.der, valid for that file only. The first four fall on tags or lengths and
    // break the DER structure. The last three fall on contents, so the file still parses but the
    // password no longer opens it.
    const Case cases[] = {
        {"outer length", 2, true},
        {"salt tag", 33, true},
        {"iteration count tag", 43, true},
        {"encryptedData length", 78, true},
        {"salt", 36, false},
        {"iteration count", 46, false},
        {"encryptedData", 120, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.where);
        std::string changed = original;
        // Flipping the lowest bit guarantees a different octet whatever the original was.
        changed[c.offset] = static_cast<char>(changed[c.offset] ^ 0x01);
        // Written under the same name in each round, so the previous damaged copy is replaced and
        // the messages can name key1.der.
        const auto file = folder.write("key1.der", changed);
        // A password that would open the original file.
        const ToolRun imported = importKey(file.string(), root, {}, referencePassword("key1"));
        EXPECT_EQ(imported.exitCode, 2);
        EXPECT_EQ(imported.out, "");
        if (c.beforeThePassword) {
            EXPECT_TRUE(imported.err.starts_with("Контейнер ключа «key1.der» повреждён: "))
                << imported.err;
        } else {
            EXPECT_NE(imported.err.find("если пароль набран верно, файл контейнера повреждён"),
                      std::string::npos)
                << imported.err;
        }
        EXPECT_TRUE(imported.err.ends_with("\nКлюч не импортирован.\n")) << imported.err;
    }
    const ToolRun notAContainer =
        importKey(folder.write("notes.der", "not a key").string(), root, {}, "pw\n");
    EXPECT_EQ(notAContainer.exitCode, 2);
    EXPECT_TRUE(
        notAContainer.err.starts_with("Контейнер ключа «notes.der» повреждён: это не "
                                      "контейнер ключа СТБ 34.101.78"))
        << notAContainer.err;
    // Checked once for all the damaged files, since they were aimed at the same root.
    EXPECT_EQ(containersIn(root), 0u);
}

TEST_F(KeyCommands, AKeyOfLevel192IsUnsupported) {
    // A PrivateKeyInfo built by hand: version 0, the bign key algorithm with the 384-bit curve as
    // its parameter, and a 48-octet private key, 48 * 8 being 384 bits.
    const Bytes info = crypto::der::sequence(
        {crypto::der::integer(0),
         crypto::der::sequence({crypto::der::oid(crypto::kBignPubkeyOid),
                                crypto::der::oid(crypto::kBignCurve384v1Oid)}),
         crypto::der::octetString(Bytes(48, 0x5A))});
    // Sealed properly under "pw", so the container opens and the refusal comes from the key inside
    // it.
    const auto file =
        folder.write("level192.der", toString(crypto::encryptPrivateKeyInfo(info, "pw")));
    const ToolRun imported = importKey(file.string(), root, {"KORDON_PIN=pw"});
    EXPECT_EQ(imported.exitCode, 2);
    EXPECT_EQ(imported.err,
              "Контейнер ключа «level192.der» не поддерживается: ключ уровня стойкости 192 "
              "(кривая bign-curve384v1); программа работает с ключами уровня стойкости 128 "
              "(кривая bign-curve256v1)\nКлюч не импортирован.\n");
    EXPECT_EQ(containersIn(root), 0u);
}

TEST_F(KeyCommands, NewMakesAStandardContainerThatOpensWithItsPassword) {
    // The password contains a space and arrives as a line of standard input; only the newline ends
    // it.
    const ToolRun made = tool({"key", "new", "--provider-root", root}, {}, "new pin\n");
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const auto lines = linesOf(made.out);
    ASSERT_EQ(lines.size(), 3u);
    // Without --name the tool makes up a name, so only its beginning can be compared; the rest of
    // the test takes the full name from this line.
    EXPECT_TRUE(lines[0].starts_with("key-")) << lines[0];
    EXPECT_EQ(lines[1], "container: " + root + "/keys/" + lines[0] + ".key");
    const Bytes file = crypto::readWholeFile(root + "/keys/" + lines[0] + ".key");
    ASSERT_TRUE(crypto::isStandardKeyContainer(file));
    // The public key is computed afresh from the private key in the file, which proves both that
    // the password opens it and that the printed key belongs to it.
    const crypto::BignPublicKey publicKey =
        crypto::bignPublicKey(crypto::unsealStandardKeyContainer(file, "new pin"));
    EXPECT_EQ(lines[2], "public key: " + toHex(ByteView(publicKey)));

    const ToolRun named =
        tool({"key", "new", "--name", "declarant", "--provider-root", root}, {"KORDON_PIN=p"});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(linesOf(named.out).at(0), "declarant");
    const ToolRun withoutPassword = tool({"key", "new", "--provider-root", root});
    EXPECT_EQ(withoutPassword.exitCode, 2);
    // The two successful runs account for both containers, so the run without a password left
    // none.
    EXPECT_EQ(containersIn(root), 2u);
}

TEST_F(KeyCommands, ExportThenImportGivesTheCertificatesKeyBack) {
    ASSERT_EQ(run(KORDON_PKI, {"init", root}, {"KORDON_CA_PIN=ca"}).exitCode, 0);
    // KORDON_PIN becomes the password of the certificate's key here, and the exports below have to
    // present it as the old one.
    const ToolRun issued = run(KORDON_PKI, {"issue", root, "--name", "Иванов Иван"},
                               {"KORDON_CA_PIN=ca", "KORDON_PIN=old pin"});
    ASSERT_EQ(issued.exitCode, 0) << issued.err;
    const std::string serial = linesOf(issued.out).at(0);
    const crypto::Certificate certificate =
        crypto::Certificate::fromDer(crypto::readWholeFile(linesOf(issued.out).at(1)));
    // Taken from the certificate itself, so the later comparisons do not depend on what the key
    // commands print.
    const std::string publicKey = "public key: " + toHex(certificate.publicKey());

    struct Case {
        const char* how;
        std::vector<std::string> variables;
        // When both passwords come this way, the old one is the first line and the new one the
        // second. A password set in a variable takes no line, so in the last case the single line
        // is the new one.
        std::string input;
        std::vector<std::string> extra;
        // The count expected in the exported file's header: 10000 unless --iterations says
        // otherwise.
        std::uint32_t iterations;
    };
    const Case cases[] = {
        {"both passwords from the environment",
         {"KORDON_PIN=old pin", "KORDON_NEW_PIN=new pin"},
         "",
         {},
         10000},
        {"both on standard input, more iterations",
         {},
         "old pin\nnew pin\n",
         {"--iterations", "20000"},
         20000},
        {"the new one on standard input", {"KORDON_PIN=old pin"}, "new pin\n", {}, 10000},
    };
    // Gives each case its own output file and its own second root, so no case meets a file or a
    // key name left by another.
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        const std::string out =
            (folder.path() / ("exported" + std::to_string(++number) + ".der")).string();
        std::vector<std::string> args = {"key",    "export", "--provider-root", root,
                                         "--cert", serial,   "--out",           out};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        const ToolRun exported = tool(args, c.variables, c.input);
        ASSERT_EQ(exported.exitCode, 0) << exported.err;
        EXPECT_EQ(linesOf(exported.out), (std::vector<std::string>{out, publicKey}));
        const Bytes file = crypto::readWholeFile(out);
        EXPECT_EQ(crypto::readStandardKeyContainerHeader(file).iterations, c.iterations);
        // The mask keeps the nine permission bits and the set-id and sticky bits, and only reading
        // and writing by the owner may be set: the file holds a private key.
        EXPECT_EQ(fs::status(out).permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);

        const std::string other = (folder.path() / ("other" + std::to_string(number))).string();
        // Imported into a fresh root, so the public key printed there can only come from the
        // exported file.
        const ToolRun imported = importKey(out, other, {"KORDON_PIN=new pin"});
        ASSERT_EQ(imported.exitCode, 0) << imported.err;
        EXPECT_EQ(linesOf(imported.out).at(2), publicKey);
        // The old password must not open the copy. Another root is used so that the refusal cannot
        // be a clash of names.
        EXPECT_EQ(importKey(out, other + "-old", {"KORDON_PIN=old pin"}).exitCode, 2);
    }

    // Refusals: nothing is written.
    const std::string out = (folder.path() / "refused.der").string();
    // All calls write to the same out, so one check after them shows that none left a file.
    const auto exportWith = [&](const std::string& cert, const std::vector<std::string>& extra,
                                const std::vector<std::string>& variables) {
        std::vector<std::string> args = {"key",    "export", "--provider-root", root,
                                         "--cert", cert,     "--out",           out};
        args.insert(args.end(), extra.begin(), extra.end());
        return tool(args, variables);
    };
    const std::vector<std::string> both = {"KORDON_PIN=old pin", "KORDON_NEW_PIN=new pin"};
    ToolRun refused = exportWith(serial, {}, {"KORDON_PIN=wrong", "KORDON_NEW_PIN=new pin"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_TRUE(refused.err.starts_with("Неверный пароль контейнера ключа «")) << refused.err;
    // The serial is repeated in the message exactly as it was typed, uneven spacing included.
    refused = exportWith("01 0203", {}, both);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err, "Сертификат с серийным номером 01 0203 не найден в хранилище MY.\n");
    // One below the 10000 accepted above. It is refused as a bad argument, hence 1 and not 2.
    refused = exportWith(serial, {"--iterations", "9999"}, both);
    EXPECT_EQ(refused.exitCode, 1);
    // The old password is right and standard input is empty, so the new password is the only thing
    // missing.
    refused = exportWith(serial, {}, {"KORDON_PIN=old pin"});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(refused.err,
              "Новый пароль контейнера ключа не задан: задайте переменную KORDON_NEW_PIN или "
              "передайте пароль строкой стандартного ввода.\n");
    EXPECT_FALSE(fs::exists(out));
    // Both passwords and the serial are right here, so the refusal is due to the file already
    // being there, and its content must survive.
    const auto existing = folder.write("existing.der", "keep");
    refused = tool(
        {"key", "export", "--provider-root", root, "--cert", serial, "--out", existing.string()},
        both);
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_EQ(readFileBytes(existing), "keep");
}

}  // namespace
}  // namespace kordon
