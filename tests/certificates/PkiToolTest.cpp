// kordon-pki and kordon-tool cert as scripts use them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "base/Base64.h"
#include "certificates/CertificateText.h"
#include "crypto/FileIo.h"
#include "crypto/X509Certificate.h"
#include "support/ProgramRun.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

using ToolRun = testing::ProgramRun;

// Each test gets a fixture object of its own, and with it a fresh folder, so an authority made in
// one test is not there in the next.
class PkiToolTest : public ::testing::Test {
protected:
    testing::TemporaryFolder folder;
    // Built from the folder, so it has to be declared after it. Nothing is created here: tests run
    // init with this path when they need an authority.
    std::string root = (folder.path() / "provider").string();

    // Runs a program with the container PIN in its environment (none when empty).
    ToolRun run(const std::string& program, const std::vector<std::string>& args,
                const std::string& pin = "") {
        // Both PIN variables are under the test's control, so values set in the caller's shell
        // cannot change a result. For example, pki({"init", root}) becomes env -u KORDON_CA_PIN
        // KORDON_PIN=secret, then the program, then init and the path. env needs its options
        // first, then assignments, then the program.
        std::vector<std::string> envArgs = {"-u", "KORDON_CA_PIN"};
        if (pin.empty()) {
            // No PIN means that the variable is absent, not that it is set to an empty value.
            envArgs.insert(envArgs.end(), {"-u", "KORDON_PIN"});
        } else {
            envArgs.push_back("KORDON_PIN=" + pin);
        }
        envArgs.push_back(program);
        envArgs.insert(envArgs.end(), args.begin(), args.end());
        return testing::runProgram("env", envArgs, folder);
    }
    // The PIN defaults to "secret" here but to none in run(), so the kordon-tool calls work
    // without one.
    ToolRun pki(const std::vector<std::string>& args, const std::string& pin = "secret") {
        return run(KORDON_PKI_EXE, args, pin);
    }
};

// A final line feed adds no empty line, so the line counts below are the printed lines exactly.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(PkiToolTest, InitIssueAndDescribe) {
    ToolRun init = pki({"init", root});
    ASSERT_EQ(init.exitCode, 0) << init.err;
    EXPECT_EQ(init.out, root + "/ROOT/0001.cer\n");
    // A second init on the same root has to be refused, since a test authority is already there.
    ToolRun again = pki({"init", root});
    EXPECT_EQ(again.exitCode, 2);
    EXPECT_NE(again.err.find("already holds a test authority"), std::string::npos);

    ToolRun issue = pki({"issue", root, "--unp", "190000009", "--name", "Козлов Кирилл",
                         "--serial-bytes", "3", "--position", "Декларант"});
    ASSERT_EQ(issue.exitCode, 0) << issue.err;
    auto lines = linesOf(issue.out);
    // issue prints the serial number first and the certificate's path second; the other tests take
    // them by these positions.
    ASSERT_EQ(lines.size(), 2u);
    // Three serial bytes are six hex digits, and the space after the first two makes seven
    // characters.
    EXPECT_EQ(lines[0].size(), 7u);  // "XX XXXX"
    EXPECT_EQ(lines[1], root + "/MY/0001.cer");

    ToolRun describe = run(KORDON_TOOL_EXE, {"cert", lines[1], "--provider-root", root});
    ASSERT_EQ(describe.exitCode, 0) << describe.err;
    auto text = linesOf(describe.out);
    // The lines below are picked by position, so a line added to or removed from the description
    // shifts these indexes.
    ASSERT_EQ(text.size(), 25u);
    EXPECT_EQ(text[3], "Серийный номер:     " + lines[0]);
    // Issued for 365 days from now: that many days left.
    EXPECT_EQ(text[24], "Дней до окончания срока действия: 365");
    EXPECT_EQ(text[12], "УНП субъекта:     190000009");
    EXPECT_EQ(text[22], "Должность :     Декларант");
    // Longer than the bare label means that some identifier was printed after it.
    EXPECT_GT(text[18].size(),
              std::string("Идентификатор ключа субъекта:     ").size());  // the store's property

    // A Base64 export (with its armour lines) describes the same certificate.
    auto exported =
        folder.write("exported.cer", "-----BEGIN CERTIFICATE-----\r\n" +
                                         encodeBase64CryptoApi(crypto::readWholeFile(lines[1])) +
                                         "-----END CERTIFICATE-----\r\n");
    // The armoured Base64 text has to give the same output as the DER file, including the key
    // identifier found through the provider root.
    ToolRun fromBase64 = run(KORDON_TOOL_EXE, {"cert", exported.string(), "--provider-root", root});
    ASSERT_EQ(fromBase64.exitCode, 0) << fromBase64.err;
    EXPECT_EQ(fromBase64.out, describe.out);

    // The same file outside a provider root has no key-identifier property.
    ToolRun bare =
        run(KORDON_TOOL_EXE, {"cert", lines[1], "--provider-root", folder.file("none").string()});
    // The label is printed even without a value, so the lines after it keep their positions.
    EXPECT_EQ(linesOf(bare.out).at(18), "Идентификатор ключа субъекта:     ");

    // An ended certificate says so in place of the days left.
    ToolRun ended = pki({"issue", root, "--unp", "1", "--name", "Старый Семён", "--expired"});
    ASSERT_EQ(ended.exitCode, 0) << ended.err;
    ToolRun endedText = run(KORDON_TOOL_EXE, {"cert", linesOf(ended.out).at(1)});
    // Only the last line is looked at, as this is where the days left would otherwise stand.
    EXPECT_EQ(linesOf(endedText.out).back(), "Срок действия сертификата истёк.");
}

TEST_F(PkiToolTest, ExpiredAndOtherIssuerCertificates) {
    ASSERT_EQ(pki({"init", root}).exitCode, 0);
    ToolRun expired = pki({"issue", root, "--unp", "1", "--name", "Старый", "--expired"});
    ASSERT_EQ(expired.exitCode, 0) << expired.err;
    // The file is parsed directly as DER, so the end date is checked without relying on the tool's
    // own description.
    auto certificate =
        crypto::Certificate::fromDer(crypto::readWholeFile(linesOf(expired.out).at(1)));
    EXPECT_LT(certificate.notAfter(), std::chrono::system_clock::now());

    ToolRun other = pki({"issue", root, "--unp", "1", "--name", "Чужой", "--other-issuer"});
    ASSERT_EQ(other.exitCode, 0) << other.err;
    auto foreign = crypto::Certificate::fromDer(crypto::readWholeFile(linesOf(other.out).at(1)));
    // The issuer's name must lack this text, which marks the certificate as coming from another
    // authority.
    EXPECT_EQ(certificates::certificateIssuerName(foreign).find("ГосСУОК"), std::string::npos);
}

// Exit code 1 stands for a command line that does not fit: an unknown option or a missing --name.
// Exit code 2 stands for a command that was understood but could not be carried out, and also for
// a value such as "many" where a number is needed.
TEST_F(PkiToolTest, RefusalsAreClear) {
    ToolRun noPin = pki({"init", root}, "");
    EXPECT_EQ(noPin.exitCode, 2);
    EXPECT_NE(noPin.err.find("KORDON_PIN"), std::string::npos);

    // Has to run before the init below, because it needs a root without an authority.
    ToolRun noAuthority = pki({"issue", root, "--name", "X"});
    EXPECT_EQ(noAuthority.exitCode, 2);
    EXPECT_NE(noAuthority.err.find("no test authority"), std::string::npos);

    ASSERT_EQ(pki({"init", root}).exitCode, 0);
    // The authority was made with "secret". KORDON_CA_PIN is unset, so the differing KORDON_PIN is
    // what makes this fail.
    ToolRun wrongAuthorityPassword = pki({"issue", root, "--name", "X"}, "other");
    EXPECT_EQ(wrongAuthorityPassword.exitCode, 2);
    EXPECT_NE(wrongAuthorityPassword.err.find("wrong password"), std::string::npos);

    EXPECT_EQ(pki({"issue", root, "--name", "X", "--days", "many"}).exitCode, 2);
    EXPECT_EQ(pki({"issue", root, "--name", "X", "--bogus"}).exitCode, 1);
    EXPECT_EQ(pki({"issue", root}).exitCode, 1);

    // The length is given because the data contains a zero byte, at which a plain C string would
    // end. The header announces 256 bytes of content (0x0100) but only one follows.
    auto damaged = folder.write("damaged.cer", std::string("\x30\x82\x01\x00\x30", 5));
    ToolRun bad = run(KORDON_TOOL_EXE, {"cert", damaged.string(), "--provider-root", root});
    EXPECT_EQ(bad.exitCode, 2);
    EXPECT_NE(bad.err.find("not a DER certificate"), std::string::npos) << bad.err;
    ToolRun missing = run(KORDON_TOOL_EXE, {"cert", folder.file("missing.cer").string()});
    EXPECT_EQ(missing.exitCode, 2);
    EXPECT_NE(missing.err.find("cannot read"), std::string::npos);
}

// An ID card's attribute certificate as scripts and the demo make and read it.
TEST_F(PkiToolTest, AttributeCertificateIssuedAndDescribed) {
    ASSERT_EQ(pki({"init", root}).exitCode, 0);
    ToolRun holder = pki({"issue", root, "--unp", "190000009", "--name", "Козлов Кирилл"});
    ASSERT_EQ(holder.exitCode, 0) << holder.err;
    const std::string holderFile = linesOf(holder.out).at(1);
    const std::string holderSerial = linesOf(holder.out).at(0);
    const std::string card = folder.file("card.acr").string();
    // The end date is written as year, month, day and time without separators, and the description
    // below shows it as UTC.
    ToolRun issued = pki({"acert",          root,
                          "--holder",       holderFile,
                          "--out",          card,
                          "--unp",          "190000009",
                          "--org",          "ООО \"Кордон Трейд\"",
                          "--locality",     "г. Минск",
                          "--street",       "ул. Тимирязева, 67",
                          "--title",        "Декларант",
                          "--attr41",       "1",
                          "--not-after",    "20250131235959",
                          "--serial-bytes", "12"});
    ASSERT_EQ(issued.exitCode, 0) << issued.err;
    EXPECT_EQ(issued.out, card + "\n");

    // The listing folder receives Ans1Txt.txt, which is read further down.
    ToolRun describe =
        run(KORDON_TOOL_EXE, {"acert", card, "--listing-folder", folder.path().string()});
    ASSERT_EQ(describe.exitCode, 0) << describe.err;
    const auto lines = linesOf(describe.out);
    ASSERT_EQ(lines.size(), 13u) << describe.out;
    // Expected on whatever day the test runs, although the end date is fixed in January 2025.
    EXPECT_EQ(lines[0], "valid: yes");
    EXPECT_EQ(lines[1], "signature algorithm: 1.2.112.0.2.0.34.101.45.12");
    // Twelve serial bytes give 24 hex digits, here without a space.
    EXPECT_EQ(lines[2].size(), std::string("serial number: ").size() + 24) << "12 bytes in hex";
    EXPECT_EQ(lines[4], "not after: 2025-01-31T23:59:59Z");
    // issue prints the serial number with a space in it and the attribute certificate's
    // description does not, so spaces are removed before comparing.
    std::string compactHolder;
    for (char c : holderSerial)
        if (c != ' ')
            compactHolder += c;
    EXPECT_EQ(lines[5], "holder certificate serial: " + compactHolder);
    EXPECT_EQ(lines[6], "УНП: 190000009");
    // The --attr41 value is shown under its object identifier, not under a readable name.
    EXPECT_EQ(lines[7], "1.2.112.1.2.1.1.1.4.1: 1");
    EXPECT_EQ(lines[8], "locality: г. Минск");
    EXPECT_EQ(lines[9], "street address: ул. Тимирязева, 67");
    EXPECT_EQ(lines[10], "organisation: ООО \"Кордон Трейд\"");
    EXPECT_EQ(lines[11], "title: Декларант");
    // The summary line turns the end date into day, month and year: 2025-01-31 becomes 31.01.2025.
    EXPECT_EQ(lines[12], "line: Атриб.сертификат по 31.01.2025  УНП 190000009 Декларант");
    const std::string listing = folder.read("Ans1Txt.txt");
    EXPECT_TRUE(listing.starts_with("$30 constructed: length ")) << listing;
    // Nested elements are indented by two spaces on lines ending in CR LF, so this finds a
    // constructed element one level down.
    EXPECT_NE(listing.find("\r\n  $30 constructed: length "), std::string::npos);

    // A byte appended after the structure: refused.
    auto appended = folder.write("appended.acr", folder.read("card.acr") + std::string(1, '\0'));
    ToolRun refused = run(KORDON_TOOL_EXE,
                          {"acert", appended.string(), "--listing-folder", folder.path().string()});
    EXPECT_EQ(refused.exitCode, 2);
    // The verdict goes to the normal output and the reason to the error stream, so a script can
    // read either one.
    EXPECT_EQ(linesOf(refused.out).at(0), "valid: no");
    EXPECT_NE(refused.err.find("not an attribute certificate"), std::string::npos);
    EXPECT_EQ(run(KORDON_TOOL_EXE, {"acert", folder.file("none.acr").string()}).exitCode, 2);

    // What the issuing refuses.
    EXPECT_EQ(pki({"acert", root, "--holder", holderFile, "--out", card}).exitCode, 1);
    // The file exists and can be read, so the refusal comes from its contents.
    EXPECT_EQ(pki({"acert", root, "--holder", card, "--out", card, "--unp", "1"}).exitCode, 2)
        << "an attribute certificate is no holder certificate";
    // Month 13 and day 32 have the right number of digits but name no date, so the value itself
    // has to be checked, not just its length.
    EXPECT_EQ(pki({"acert", root, "--holder", holderFile, "--out", card, "--unp", "1",
                   "--not-after", "20251332000000"})
                  .exitCode,
              2);
}

}  // namespace
}  // namespace kordon
