// kordon-tool cert chain over provider roots made by kordon-pki as a tester
// makes them: the chain printed link by link with its verdict, exit 0 when it
// holds and 2 with the failing link's words when it does not.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "support/ProgramRun.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

namespace fs = std::filesystem;
using ToolRun = testing::ProgramRun;

// Each table row is played out as a series of program runs: kordon-pki builds a provider root,
// kordon-tool then judges the chain, and its exit code and printed lines are compared with the
// row. The serial printed by the issue step feeds both the optional revocation list and the chain
// command. The steps must keep their order, because a certificate can name an intermediate only
// once that has been made, and a root is taken away only after the authority has finished with it.
// A separate test asks for a serial in a folder without any certificates.
constexpr const char* kBranch = "Республиканский удостоверяющий центр ГосСУОК, филиал";

struct ChainCommandCase {
    const char* name;
    // The --name given here has to equal the --intermediate value in issueFlags, since that name
    // is how the issue step picks its issuer.
    std::vector<std::string> intermediate;  // kordon-pki intermediate's flags; empty: none
    std::vector<std::string> issueFlags;
    bool revoke = false;    // a list of the issuer names the certificate
    bool dropRoot = false;  // ROOT left empty
    // Rows are filled by position, so a row must spell out both flags above to reach this value,
    // and a field inserted earlier shifts the values after it.
    int exitCode;
    // Matched as beginnings of printed lines, so a row may stop before details such as dates;
    // printed lines between two expected ones are skipped.
    std::vector<std::string> lines;  // printed, in order
};

// The failing rows differ from one of the two holding rows in a single respect, so the verdict can
// be traced to that respect.
const ChainCommandCase kCases[] = {
    {"Holds",
     {},
     {},
     false,
     false,
     0,
     {"Цепочка сертификата:", "  1. Иванов Иван",
      "  2. Республиканский удостоверяющий центр ГосСУОК", "Цепочка сертификата подтверждена."}},
    {"HoldsThroughAnIntermediate",
     {"--name", kBranch},
     {"--intermediate", kBranch},
     false,
     false,
     0,
     {"  1. Иванов Иван", std::string("  2. ") + kBranch,
      "  3. Республиканский удостоверяющий центр ГосСУОК", "Цепочка сертификата подтверждена."}},
    {"RootMissing",
     {},
     {},
     false,
     true,
     2,
     {"  1. Иванов Иван",
      "Цепочка сертификата не подтверждена: Сертификат издателя «Республиканский удостоверяющий "
      "центр ГосСУОК» не найден в доверенных"}},
    {"Revoked",
     {},
     {},
     true,
     false,
     2,
     {"Цепочка сертификата не подтверждена: Сертификат отозван: «Иванов Иван»"}},
    {"Expired",
     {},
     {"--expired"},
     false,
     false,
     2,
     {"Цепочка сертификата не подтверждена: Срок действия сертификата истёк: «Иванов Иван»"}},
    {"NotForSigning",
     {},
     {"--no-signing-usage"},
     false,
     false,
     2,
     {"Цепочка сертификата не подтверждена: Сертификат «Иванов Иван» не предназначен для "
      "электронной подписи"}},
    {"IssuerNotAnAuthority",
     {"--name", kBranch, "--not-ca"},
     {"--intermediate", kBranch},
     false,
     false,
     2,
     {std::string("Цепочка сертификата не подтверждена: Сертификат издателя «") + kBranch +
      "» не является сертификатом удостоверяющего центра"}},
    {"IssuerExpired",
     {"--name", kBranch, "--expired"},
     {"--intermediate", kBranch},
     false,
     false,
     2,
     {std::string("Цепочка сертификата не подтверждена: Срок действия сертификата истёк: «") +
      kBranch + "»"}},
};

class CertChain : public ::testing::TestWithParam<ChainCommandCase> {
protected:
    ToolRun tool(const std::string& program, const std::vector<std::string>& args) {
        // env reads the leading NAME=value arguments as variables and runs the first argument that
        // is not one, so the program must come after them.
        std::vector<std::string> command = {"KORDON_PIN=1234", "KORDON_CA_PIN=ca-1234", program};
        command.insert(command.end(), args.begin(), args.end());
        return testing::runProgram("env", command, folder, "");
    }
    testing::TemporaryFolder folder;
    // Initialised from folder, so it must stay declared after it.
    fs::path root = folder.path() / "provider";
};

// A final newline adds no empty line: "a\nb\n" gives two entries. Empty text gives none, and at(0)
// on that result throws, which fails the test.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_P(CertChain, PrintsTheChainAndTheVerdict) {
    const ChainCommandCase& chainCase = GetParam();
    ASSERT_EQ(tool(KORDON_PKI, {"init", root.string()}).exitCode, 0);
    if (!chainCase.intermediate.empty()) {
        std::vector<std::string> args = {"intermediate", root.string()};
        args.insert(args.end(), chainCase.intermediate.begin(), chainCase.intermediate.end());
        const ToolRun made = tool(KORDON_PKI, args);
        ASSERT_EQ(made.exitCode, 0) << made.err;
    }
    std::vector<std::string> issue = {"issue",     root.string(), "--unp",
                                      "190000009", "--name",      "Иванов Иван"};
    issue.insert(issue.end(), chainCase.issueFlags.begin(), chainCase.issueFlags.end());
    const ToolRun issued = tool(KORDON_PKI, issue);
    ASSERT_EQ(issued.exitCode, 0) << issued.err;
    const std::string serial = linesOf(issued.out).at(0);
    if (chainCase.revoke) {
        fs::create_directories(root / "CRL");
        // The list is requested with two serials, so the certificate has to be found in a list
        // that holds more than its own entry.
        const ToolRun list =
            tool(KORDON_PKI, {"crl", root.string(), "--revoke", "7F 01", "--revoke", serial,
                              "--out", (root / "CRL" / "gossuok.crl").string()});
        ASSERT_EQ(list.exitCode, 0) << list.err;
    }
    // Comes after the kordon-pki runs, so that only the chain command meets the root without its
    // ROOT folder.
    if (chainCase.dropRoot)
        fs::remove_all(root / "ROOT");

    const ToolRun chain =
        tool(KORDON_TOOL, {"cert", "chain", "--provider-root", root.string(), "--cert", serial});
    EXPECT_EQ(chain.exitCode, chainCase.exitCode) << chain.out << chain.err;
    const std::vector<std::string> printed = linesOf(chain.out);
    // Carried from one expected line to the next and not reset, which is what enforces the order.
    // Once it reaches the end, the remaining expected lines fail as well.
    std::size_t at = 0;
    for (const std::string& expected : chainCase.lines) {
        // rfind with position 0 can match only at the start of the line, so this is a prefix test.
        while (at < printed.size() && printed[at].rfind(expected, 0) != 0)
            ++at;
        EXPECT_LT(at, printed.size()) << "missing, in order: " << expected << "\n" << chain.out;
    }
}

// The row's name becomes the end of the test's name, as in
// Chains/CertChain.PrintsTheChainAndTheVerdict/Revoked, so names must be unique and made of
// letters and digits.
INSTANTIATE_TEST_SUITE_P(Chains, CertChain, ::testing::ValuesIn(kCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(CertChainUsage, AnUnknownSerialIsRefused) {
    testing::TemporaryFolder folder;
    const ToolRun chain = testing::runProgram(
        KORDON_TOOL,
        {"cert", "chain", "--provider-root", folder.path().string(), "--cert", "01 02"}, folder,
        "");
    EXPECT_EQ(chain.exitCode, 2);
    EXPECT_NE(chain.err.find("не найден"), std::string::npos) << chain.err;
}

}  // namespace
}  // namespace kordon
