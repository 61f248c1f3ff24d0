// A declarant who brings a key of their own, the whole way a user goes: the
// container imported by kordon-tool key import, a request written by
// kordon-tool cert request, the certificate issued for it by the test
// authority (kordon-pki issue --request), brought back by kordon-tool cert
// import with the authority's certificate, a document signed with it and
// checked the independent way, and sent by kordon-tool send to the gateway
// stand, which releases it when it trusts that authority and refuses it when
// it does not.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "SigningTestFixture.h"
#include "base/Guid.h"
#include "e2e/GatewayStandProcess.h"
#include "support/ProgramRun.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"
#include "transport/GatewayClient.h"
#include "transport/HttpTransport.h"

namespace kordon::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kDeclarantUnp = "291456789";  // the УНП of the stand's first user

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

std::string reference(const std::string& name) {
    return (testDataDir() / "stb78" / name).string();
}

class OwnKey : public ::testing::Test {
protected:
    // Runs a program with the container password variable set to `pin` only.
    ProgramRun run(const std::string& program, const std::vector<std::string>& args,
                   const std::string& pin) {
        std::vector<std::string> command = {
            "-u", "KORDON_PIN", "-u", "KORDON_CA_PIN", "KORDON_PIN=" + pin, program};
        command.insert(command.end(), args.begin(), args.end());
        return runProgram("env", command, scratch_, "");
    }

    // An authority in its own root, and the declarant's certificate for the
    // reference key `key` issued by it from a request and imported into the
    // declarant's provider root. The certificate's serial.
    std::string bringCertificate(const std::string& authorityFolder, const std::string& key) {
        const std::string authority = (folder_.path() / authorityFolder).string();
        const ProgramRun made = run(KORDON_PKI, {"init", authority}, kAuthorityPin);
        EXPECT_EQ(made.exitCode, 0) << made.err;
        authorityCertificates_.push_back(linesOf(made.out).at(0));
        const std::string pin = readFileBytes(reference(key + ".pass"));
        const ProgramRun imported = run(
            KORDON_TOOL, {"key", "import", reference(key + ".der"), "--provider-root", root_}, pin);
        EXPECT_EQ(imported.exitCode, 0) << imported.err;
        const std::string request = (folder_.path() / (key + ".p10")).string();
        const ProgramRun asked =
            run(KORDON_TOOL,
                {"cert", "request", "--provider-root", root_, "--key", key, "--name",
                 "Петров Пётр Петрович", "--unp", kDeclarantUnp, "--out", request, "--pem"},
                pin);
        EXPECT_EQ(asked.exitCode, 0) << asked.err;
        const std::string certificate = (folder_.path() / (key + ".cer")).string();
        const ProgramRun issued =
            run(KORDON_PKI, {"issue", authority, "--request", request, "--out", certificate},
                kAuthorityPin);
        EXPECT_EQ(issued.exitCode, 0) << issued.err;
        const std::string serial = linesOf(issued.out).at(0);

        // The authority's certificate goes to ROOT, the declarant's to MY
        // linked to the imported key; the serial comes last.
        const ProgramRun rootImported =
            run(KORDON_TOOL,
                {"cert", "import", authorityCertificates_.back(), "--provider-root", root_}, "");
        EXPECT_EQ(rootImported.exitCode, 0) << rootImported.err;
        EXPECT_TRUE(rootImported.out.starts_with("ROOT: ")) << rootImported.out;
        const ProgramRun ownImported =
            run(KORDON_TOOL, {"cert", "import", certificate, "--provider-root", root_}, "");
        EXPECT_EQ(ownImported.exitCode, 0) << ownImported.err;
        const std::vector<std::string> lines = linesOf(ownImported.out);
        EXPECT_EQ(lines.size(), 2u) << ownImported.out;
        EXPECT_EQ(lines.front(), "MY: " + serial + " Петров Пётр Петрович (key " + key + ")");
        EXPECT_EQ(lines.back(), serial);
        return serial;
    }

    static constexpr const char* kAuthorityPin = "authority-password";
    TemporaryFolder folder_;
    TemporaryFolder scratch_;
    TemporaryFolder work_;
    std::string root_ = (folder_.path() / "declarant").string();
    std::vector<std::string> authorityCertificates_;
};

TEST_F(OwnKey, ACertificateIssuedForTheRequestSignsADocumentTheTrustingStandReleases) {
    const std::string trustedSerial = bringCertificate("authority", "key1");
    const std::string otherSerial = bringCertificate("other-authority", "key2");
    ASSERT_FALSE(HasFailure());

    GatewayStandProcess stand(folder_.path() / "stand");
    stand.trustAuthority(authorityCertificates_.at(0));
    stand.useSchemas(schemaDir());
    stand.start();
    const StandCredentials& user = stand.credentials();
    // The program's settings as a declarant has them, with the certificate chosen.
    auto settingsWith = [&](const std::string& serial) {
        return work_.write("Shlagbaum-" + newGuid() + ".ini",
                           "[CERT]\r\nSERIALNOMER=" + serial + "\r\n[OAIS]\r\nWEB_SERVICE_URL=" +
                               stand.baseUrl() + "\r\nTokenISZL=" + user.token +
                               "\r\nUserIdServiceOAIS=" + user.userId + "\r\nFileIn_Del=0\r\n");
    };

    struct Case {
        std::string serial;
        std::string key;
        int finalStatus;  // 8: released; 2: refused
    };
    const std::vector<Case> cases = {{trustedSerial, "key1", 8}, {otherSerial, "key2", 2}};
    std::vector<std::int64_t> ids;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        const std::string pin = readFileBytes(reference(c.key + ".pass"));
        const std::string guid = newGuid();
        const fs::path source =
            work_.write(guid + ".xml",
                        readFileBytes(testDataDir() / "documents" / "goods-declaration-r055.xml"));
        const ProgramRun signedRun = run(KORDON_TOOL,
                                         {"sign", source.string(), "--provider-root", root_,
                                          "--cert", c.serial, "--xsd", schemaDir().string()},
                                         pin);
        ASSERT_EQ(signedRun.exitCode, 0) << signedRun.err;
        EXPECT_EQ(independentCheck(readFileBytes(linesOf(signedRun.out).at(0))), "");

        const ProgramRun sent =
            run(KORDON_TOOL,
                {"send", source.string(), "--ini", settingsWith(c.serial).string(),
                 "--provider-root", root_, "--xsd", schemaDir().string(), "--pto", "06536"},
                pin);
        ASSERT_EQ(sent.exitCode, 0) << sent.err;
        ids.push_back(std::stoll(linesOf(sent.out).at(0)));
    }

    // The stand's clock moved on through its admin route until the documents settle.
    TemporaryFolder logs;
    ScriptedPrompts prompts;
    ManualClock clock{std::chrono::system_clock::now()};
    transport::TransportLog log(logs.file("transport.log"), clock);
    transport::HttpTransport http(log, prompts);
    const std::string base = stand.baseUrl();
    const std::string host = base.substr(0, base.find('/', base.find("//") + 2));
    transport::HttpRequest advance;
    advance.URL = host + "/StandAdmin/clock/advance?seconds=3600";
    advance.Method = "POST";
    advance.Header = {"Authorization: Bearer " + user.adminToken,
                      std::string(transport::kClientContentType)};
    advance.FileToPost = logs.write("empty.txt", "-");
    transport::GatewayClient client(http, [&] {
        return transport::GatewayCredentials{user.token, user.userId};
    });
    const transport::GatewayUrls urls(base);
    auto statusOf = [&](std::int64_t id) {
        const transport::HttpAnswer answer = client.sendGatewayRequest(
            urls.request(std::to_string(id)), transport::GatewayRequestKind::Get);
        EXPECT_EQ(answer.ResultCode, 200) << answer.HTTP_DocumentCoding;
        if (answer.ResultCode != 200)
            return -1;
        return nlohmann::json::parse(answer.HTTP_Document)["requests"]["status_id"].get<int>();
    };
    // Each step of the clock lets the stand's customs move on; a loaded
    // machine may need a few.
    std::vector<int> statuses(cases.size(), -1);
    for (int step = 0; step < 20; ++step) {
        ASSERT_EQ(http.executeHttpMethod(advance).ResultCode, 200);
        bool settled = true;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            statuses[i] = statusOf(ids[i]);
            settled = settled && (statuses[i] == 8 || statuses[i] == 2);
        }
        if (settled)
            break;
    }
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(statuses[i], cases[i].finalStatus) << cases[i].key;
    EXPECT_TRUE(stand.stop());
}

}  // namespace
}  // namespace kordon::testing

namespace kordon::testing {
namespace {

TEST_F(OwnKey, TheAuthorityIssuesNothingForARequestThatDoesNotHold) {
    const std::string authority = (folder_.path() / "authority").string();
    ASSERT_EQ(run(KORDON_PKI, {"init", authority}, kAuthorityPin).exitCode, 0);
    const std::string pin = readFileBytes(reference("key1.pass"));
    ASSERT_EQ(
        run(KORDON_TOOL, {"key", "import", reference("key1.der"), "--provider-root", root_}, pin)
            .exitCode,
        0);
    const std::string request = (folder_.path() / "request.p10").string();
    ASSERT_EQ(run(KORDON_TOOL,
                  {"cert", "request", "--provider-root", root_, "--key", "key1", "--name",
                   "Петров Пётр", "--unp", kDeclarantUnp, "--out", request},
                  pin)
                  .exitCode,
              0);
    const std::string good = readFileBytes(request);
    std::string changedName = good;
    const std::size_t at = changedName.find("Петров");
    ASSERT_NE(at, std::string::npos);
    changedName[at + 1] = static_cast<char>(changedName[at + 1] ^ 0x01);
    struct Case {
        const char* label;
        std::string bytes;
        std::string message;
    };
    const std::vector<Case> cases = {
        {"a changed name", changedName, "kordon-pki: Подпись запроса на сертификат неверна.\n"},
        {"cut short", good.substr(0, good.size() - 10),
         "kordon-pki: Запрос на сертификат повреждён: "},
        {"not a request", "hello", "kordon-pki: Запрос на сертификат повреждён: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const fs::path file = work_.write("bad.p10", c.bytes);
        const fs::path out = work_.path() / "issued.cer";
        const ProgramRun issued =
            run(KORDON_PKI, {"issue", authority, "--request", file.string(), "--out", out.string()},
                kAuthorityPin);
        EXPECT_EQ(issued.exitCode, 2);
        EXPECT_TRUE(issued.err.starts_with(c.message)) << issued.err;
        EXPECT_EQ(issued.out, "");
        EXPECT_FALSE(fs::exists(out));
    }
}

}  // namespace
}  // namespace kordon::testing
