// Whole flows over the gateway stand run as its own process: a test authority
// and a declarant's certificate made by kordon-pki, documents signed by
// kordon-tool sign, sent by the program's gateway client and followed through
// the gateway's list, single-request, files and file routes while the stand's
// clock is moved on through its admin route.

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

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
using nlohmann::json;
using transport::GatewayRequestKind;

constexpr const char* kDeclarantUnp = "291456789";  // the УНП of the stand's first user

std::string firstLine(const std::string& text) {
    return text.substr(0, text.find_first_of("\r\n"));
}

// One user's side of the gateway: the program's transport and gateway client
// with that user's token and identifier.
class UserSide {
public:
    UserSide(const StandCredentials& credentials, const std::string& baseUrl)
        : credentials_(credentials),
          log_(logs_.file("transport.log"), clock_),
          transport_(log_, prompts_),
          client_(transport_,
                  [this] {
                      return transport::GatewayCredentials{credentials_.token, credentials_.userId};
                  }),
          urls(baseUrl) {}

    transport::HttpAnswer get(const std::string& url) {
        return client_.sendGatewayRequest(url, GatewayRequestKind::Get);
    }
    // The answer as JSON; fails the test on any answer but 200.
    json getJson(const std::string& url) {
        transport::HttpAnswer answer = get(url);
        EXPECT_EQ(answer.ResultCode, 200) << url << "\n" << answer.HTTP_DocumentCoding;
        if (answer.ResultCode != 200)
            return json::object();
        return json::parse(answer.HTTP_Document);
    }
    transport::HttpAnswer post(const std::string& url, const fs::path& body) {
        return client_.sendGatewayRequest(url, GatewayRequestKind::Post, body);
    }

    // Every request of the user by the list route, by id.
    std::map<std::int64_t, json> listed() {
        std::map<std::int64_t, json> rows;
        const json answer = getJson(urls.listBySendingDate(0, 100));
        for (const auto& row : answer["requests"])
            rows[row["id"].get<std::int64_t>()] = row;
        return rows;
    }
    json single(std::int64_t id) { return getJson(urls.request(std::to_string(id)))["requests"]; }
    // The messages of a request, newest first: (ln_id, ln_type).
    std::vector<std::pair<std::int64_t, int>> messages(std::int64_t id) {
        std::vector<std::pair<std::int64_t, int>> list;
        const json answer = getJson(urls.files(std::to_string(id)));
        for (const auto& m : answer["files"])
            list.emplace_back(m["ln_id"].get<std::int64_t>(), m["ln_type"].get<int>());
        return list;
    }
    std::vector<int> messageTypes(std::int64_t id) {
        std::vector<int> types;
        for (const auto& [lnId, type] : messages(id))
            types.push_back(type);
        return types;
    }
    // The body of the newest message of a type; empty when there is none.
    std::string message(std::int64_t id, int type) {
        for (const auto& [lnId, lnType] : messages(id))
            if (lnType == type) {
                transport::HttpAnswer answer = get(urls.file(std::to_string(lnId)));
                EXPECT_EQ(answer.ResultCode, 200);
                return answer.HTTP_Document;
            }
        return {};
    }

    const StandCredentials& credentials() const { return credentials_; }

private:
    StandCredentials credentials_;
    TemporaryFolder logs_;
    ScriptedPrompts prompts_;
    ManualClock clock_{std::chrono::system_clock::now()};
    transport::TransportLog log_;
    transport::HttpTransport transport_;
    transport::GatewayClient client_;

public:
    transport::GatewayUrls urls;
};

// What a send gave back.
struct Sent {
    std::string guid;
    std::int64_t id = 0;
    std::string bytes;  // the document as sent
};

class GatewayEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        // A container password for this run only; the programs read it from the environment.
        setenv("KORDON_PIN", newGuid().c_str(), 1);
        const fs::path provider = folder_.path() / "provider";
        ProgramRun authority = runProgram(KORDON_PKI, {"init", provider.string()}, scratch_);
        ASSERT_EQ(authority.exitCode, 0) << authority.err;
        ProgramRun issued = runProgram(
            KORDON_PKI,
            {"issue", provider.string(), "--unp", kDeclarantUnp, "--name", "Петров Пётр Петрович"},
            scratch_);
        ASSERT_EQ(issued.exitCode, 0) << issued.err;
        providerRoot_ = provider;
        serial_ = firstLine(issued.out);
        ASSERT_FALSE(serial_.empty());

        stand_ = std::make_unique<GatewayStandProcess>(folder_.path() / "stand");
        stand_->trustAuthority(firstLine(authority.out));
        stand_->useSchemas(schemaDir());
        StandCredentials other =
            stand_->addUser("Сидоров Сидор", "190000017", "ООО \"ДРУГОЙ ДЕКЛАРАНТ\"");
        stand_->start();
        declarant_ = std::make_unique<UserSide>(stand_->credentials(), stand_->baseUrl());
        otherUser_ = std::make_unique<UserSide>(other, stand_->baseUrl());
    }

    void TearDown() override {
        if (stand_ && stand_->running()) {
            EXPECT_TRUE(stand_->stop()) << "SIGTERM ends the stand cleanly";
        }
    }

    // A shared sample under a new GUID name, signed by kordon-tool sign; the
    // signed file's path and GUID.
    std::pair<fs::path, std::string> signSample(const std::string& sample) {
        const std::string guid = newGuid();
        fs::path source =
            work_.write(guid + ".xml", readFileBytes(testDataDir() / "documents" / sample));
        ProgramRun run =
            runProgram(KORDON_TOOL,
                       {"sign", source.string(), "--provider-root", providerRoot_.string(),
                        "--cert", serial_, "--xsd", schemaDir().string()},
                       scratch_);
        EXPECT_EQ(run.exitCode, 0) << sample << ": " << run.err;
        return {fs::path(firstLine(run.out)), guid};
    }

    // Sends a file and checks the acknowledgement; id 0 when it was not acknowledged.
    Sent send(UserSide& user, const fs::path& file, const std::string& guid,
              const std::string& url) {
        Sent sent{guid, 0, readFileBytes(file)};
        transport::HttpAnswer answer = user.post(url, file);
        EXPECT_EQ(answer.ResultCode, 200) << url << "\n" << answer.HTTP_DocumentCoding;
        if (answer.ResultCode != 200)
            return sent;
        json item = json::parse(answer.HTTP_Document)["request"].at(0);
        EXPECT_EQ(item["status_id"], 0);
        EXPECT_EQ(item["rq_id"], item["id"]);
        EXPECT_FALSE(item["date_update"].get<std::string>().empty());
        sent.id = item["id"].get<std::int64_t>();
        return sent;
    }

    // Moves the stand clock on through the admin route.
    void advance(int seconds) {
        TemporaryFolder empty;
        transport::HttpRequest request;
        request.URL = host() + "/StandAdmin/clock/advance?seconds=" + std::to_string(seconds);
        request.Method = "POST";
        request.Header = {"Authorization: Bearer " + stand_->credentials().adminToken,
                          std::string(transport::kClientContentType)};
        request.FileToPost = empty.write("empty.txt", "-");
        ScriptedPrompts prompts;
        ManualClock clock{std::chrono::system_clock::now()};
        transport::TransportLog log(empty.file("log.txt"), clock);
        transport::HttpTransport http(log, prompts);
        ASSERT_EQ(http.executeHttpMethod(request).ResultCode, 200);
    }

    std::string host() const {
        const std::string& base = stand_->baseUrl();
        return base.substr(0, base.find('/', base.find("//") + 2));
    }

    TemporaryFolder folder_;
    TemporaryFolder scratch_;
    TemporaryFolder work_;
    fs::path providerRoot_;
    std::string serial_;
    std::unique_ptr<GatewayStandProcess> stand_;
    std::unique_ptr<UserSide> declarant_;
    std::unique_ptr<UserSide> otherUser_;
};

// The text of the first element with this local name (prefix ignored); empty when absent.
std::string elementText(const std::string& xml, const std::string& localName) {
    for (std::size_t at = xml.find('<'); at != std::string::npos; at = xml.find('<', at + 1)) {
        std::size_t nameEnd = xml.find_first_of(" />", at);
        if (nameEnd == std::string::npos)
            break;
        std::string name = xml.substr(at + 1, nameEnd - at - 1);
        if (name.substr(name.find(':') == std::string::npos ? 0 : name.find(':') + 1) !=
                localName ||
            xml[nameEnd] == '/')
            continue;
        std::size_t start = xml.find('>', nameEnd) + 1;
        return xml.substr(start, xml.find("</" + name + ">", start) - start);
    }
    return {};
}

// Every element's text with this local name, in document order.
std::vector<std::string> elementTexts(std::string xml, const std::string& localName) {
    std::vector<std::string> texts;
    for (std::string text = elementText(xml, localName); !text.empty();
         text = elementText(xml, localName)) {
        texts.push_back(text);
        xml.erase(0, xml.find(text) + text.size());
    }
    return texts;
}

TEST_F(GatewayEndToEnd, SignedDocumentsOfSeveralKindsAreFollowedToTheirFinalStatuses) {
    struct Case {
        const char* sample;
        const char* customsPost;  // empty: the ЭПД route without a post
        bool linkedToDeclaration;
        const char* edType;
        std::vector<int> statuses;      // as the list shows them, in order
        std::vector<int> messageTypes;  // newest first
    };
    const std::vector<Case> cases = {
        {"goods-declaration-r055.xml", "06536", false, "ЭГТД", {0, 1, 3, 5, 8}, {8, 5, 3, 0}},
        {"transit-declaration-r048.xml", "06611", false, "ТД", {0, 1, 3, 5, 8}, {8, 5, 3, 0}},
        {"customs-value-declaration-r038-form1.xml", "06536", true, "ДТС", {0, 1, 3}, {3, 0}},
        {"epd-archive-request.xml", "", false, "БД44", {0, 1, 3}, {3, 0}},
    };
    std::vector<Sent> sent;
    for (const auto& c : cases) {
        auto [file, guid] = signSample(c.sample);
        ASSERT_TRUE(fs::exists(file)) << c.sample;
        const auto& urls = declarant_->urls;
        std::string url =
            *c.customsPost == '\0'
                ? urls.sendEpd(guid)
                : urls.sendDocument(guid, c.customsPost,
                                    c.linkedToDeclaration ? sent.front().guid : std::string(),
                                    std::string("Отправлено тестом: ") + c.sample);
        sent.push_back(send(*declarant_, file, guid, url));
        ASSERT_NE(sent.back().id, 0) << c.sample;
    }

    // The list route, read after every step of the stand clock, shows each
    // status each document passes through.
    std::map<std::int64_t, std::vector<int>> seen;
    auto look = [&] {
        auto rows = declarant_->listed();
        for (const auto& s : sent) {
            ASSERT_TRUE(rows.count(s.id)) << s.guid;
            int status = rows[s.id]["status_id"].get<int>();
            auto& statuses = seen[s.id];
            if (statuses.empty() || statuses.back() != status)
                statuses.push_back(status);
        }
    };
    look();
    for (int step = 0; step < 30; ++step) {
        advance(5);
        look();
    }

    const auto rows = declarant_->listed();
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        const Sent& s = sent[i];
        SCOPED_TRACE(c.sample);
        EXPECT_EQ(seen[s.id], c.statuses);

        // The single-request route agrees with the list.
        json row = declarant_->single(s.id);
        EXPECT_EQ(row["id"], s.id);
        EXPECT_EQ(row["status_id"], c.statuses.back());
        EXPECT_EQ(row["status_id"], rows.at(s.id)["status_id"]);
        EXPECT_EQ(row["date_update"], rows.at(s.id)["date_update"]);
        EXPECT_EQ(row["file_guid"], s.guid);
        EXPECT_EQ(row["ed_type"], c.edType);
        EXPECT_EQ(row["pto_code"], c.customsPost);
        if (*c.customsPost != '\0') {
            EXPECT_EQ(row["remark"], std::string("Отправлено тестом: ") + c.sample);
        }

        // The files route lists every notice; the file route gives each one.
        EXPECT_EQ(declarant_->messageTypes(s.id), c.messageTypes);
        EXPECT_EQ(declarant_->message(s.id, 0), s.bytes) << "the document comes back as sent";
        const std::string acceptance = declarant_->message(s.id, 3);
        EXPECT_NE(acceptance.find("http://www.w3.org/2003/05/soap-envelope"), std::string::npos);
        EXPECT_EQ(elementText(acceptance, "DocumentID"), s.guid) << acceptance;

        if (c.statuses.back() == 8) {
            const std::string regNo = row["reg_no"];
            EXPECT_EQ(regNo.size(), 19u) << regNo;  // "BY/201219/000641336"
            EXPECT_EQ(regNo.rfind("BY/", 0), 0u) << regNo;
            EXPECT_FALSE(row["date_reg"].is_null());
            EXPECT_FALSE(row["app_no"].is_null());
            EXPECT_FALSE(row["date_app"].is_null());
            EXPECT_EQ(elementText(declarant_->message(s.id, 5), "RegistrationNumber"), regNo);
            const std::string permission = declarant_->message(s.id, 8);
            EXPECT_EQ(elementText(permission, "PermissionNumber"), row["app_no"]);
            EXPECT_EQ(elementText(permission, "RegistrationNumber"), regNo);
            EXPECT_EQ(elementText(permission, "DocumentID"), s.guid);
            // A registered declaration is found by its numbers.
            auto byRegNo =
                declarant_->getJson(declarant_->urls.searchByRegistrationNumber(regNo, 10));
            ASSERT_EQ(byRegNo["requests"].size(), 1u);
            EXPECT_EQ(byRegNo["requests"][0]["id"], s.id);
        } else {
            EXPECT_TRUE(row["reg_no"].is_null());
            EXPECT_TRUE(row["app_no"].is_null());
        }
    }
    // The goods declaration carries its number of goods items; the search by
    // file GUID finds the document.
    EXPECT_EQ(declarant_->single(sent[0].id)["g05"], 4);
    auto byGuid = declarant_->getJson(declarant_->urls.searchByFileGuid(sent[2].guid, 10));
    ASSERT_EQ(byGuid["requests"].size(), 1u);
    EXPECT_EQ(byGuid["requests"][0]["id"], sent[2].id);
    // The user's goods declarations are the two declarations with goods.
    std::set<std::int64_t> declarations;
    const json goods = declarant_->getJson(declarant_->urls.goodsDeclarations(0, 100));
    for (const auto& d : goods["requests"])
        declarations.insert(d["id"].get<std::int64_t>());
    EXPECT_TRUE(declarations.count(sent[0].id));
    EXPECT_FALSE(declarations.count(sent[2].id));
    EXPECT_FALSE(declarations.count(sent[3].id));
}

TEST_F(GatewayEndToEnd, ATamperedSignedDocumentIsRejectedWithAProtocolNamingTheSignatureProblem) {
    auto [signedFile, untouchedGuid] = signSample("goods-declaration-r055.xml");
    // A second copy signed under its own GUID (the gateway takes a signed
    // document only under the GUID its signature names) is then tampered with.
    auto [toTamper, tamperedGuid] = signSample("goods-declaration-r055.xml");
    std::string bytes = readFileBytes(toTamper);
    // One digit of the signed content (the outgoing number "2407-0153")
    // changes after signing; the document stays well-formed.
    const std::string element = "<casdo:InternalDocId>2";
    std::size_t at = bytes.find(element);
    ASSERT_NE(at, std::string::npos);
    bytes[at + element.size() - 1] = '3';
    fs::path tampered = work_.write(tamperedGuid + ".tampered.xml", bytes);

    const auto& urls = declarant_->urls;
    Sent untouched =
        send(*declarant_, signedFile, untouchedGuid, urls.sendDocument(untouchedGuid, "06536"));
    Sent changed =
        send(*declarant_, tampered, tamperedGuid, urls.sendDocument(tamperedGuid, "06536"));
    ASSERT_NE(untouched.id, 0);
    ASSERT_NE(changed.id, 0);
    advance(8);

    EXPECT_EQ(declarant_->single(untouched.id)["status_id"], 1) << "the untouched copy passes";
    json row = declarant_->single(changed.id);
    EXPECT_EQ(row["status_id"], 2);
    EXPECT_EQ(declarant_->messageTypes(changed.id), (std::vector<int>{2, 0}));
    const std::string rejection = declarant_->message(changed.id, 2);
    EXPECT_NE(rejection.find("http://www.w3.org/2003/05/soap-envelope"), std::string::npos);
    EXPECT_EQ(elementText(rejection, "DocumentID"), tamperedGuid) << rejection;
    const std::string log = elementText(rejection, "ControlLog");
    ASSERT_FALSE(log.empty()) << rejection;
    const auto entries = elementTexts(log, "Entry");
    ASSERT_FALSE(entries.empty()) << rejection;
    EXPECT_EQ(elementText(log, "EntryCount"), std::to_string(entries.size()));
    bool signatureNamed = false;
    for (const auto& entry : entries) {
        const std::string text = elementText(entry, "Text");
        if (text.find("подпис") != std::string::npos || text.find("Подпис") != std::string::npos)
            signatureNamed = true;
    }
    EXPECT_TRUE(signatureNamed) << rejection;
    // The rejected document goes no further.
    advance(3600);
    EXPECT_EQ(declarant_->single(changed.id)["status_id"], 2);
    EXPECT_EQ(declarant_->single(untouched.id)["status_id"], 8);
}

TEST_F(GatewayEndToEnd, AnotherUserNeverSeesTheFirstUsersDocuments) {
    auto [file, guid] = signSample("goods-declaration-r055.xml");
    Sent mine = send(*declarant_, file, guid, declarant_->urls.sendDocument(guid, "06536"));
    ASSERT_NE(mine.id, 0);
    // The other user sends a document of its own.
    const std::string otherGuid = newGuid();
    fs::path otherFile = work_.write(
        otherGuid + ".xml", readFileBytes(testDataDir() / "documents" / "epd-archive-request.xml"));
    Sent theirs = send(*otherUser_, otherFile, otherGuid, otherUser_->urls.sendEpd(otherGuid));
    ASSERT_NE(theirs.id, 0);
    advance(3600);

    const json row = declarant_->single(mine.id);
    ASSERT_EQ(row["status_id"], 8);
    const auto myMessages = declarant_->messages(mine.id);
    ASSERT_EQ(myMessages.size(), 4u);

    // Each sees only its own in every list.
    auto ids = [](const std::map<std::int64_t, json>& rows) {
        std::set<std::int64_t> set;
        for (const auto& [id, r] : rows)
            set.insert(id);
        return set;
    };
    EXPECT_EQ(ids(declarant_->listed()), std::set<std::int64_t>{mine.id});
    EXPECT_EQ(ids(otherUser_->listed()), std::set<std::int64_t>{theirs.id});
    auto& other = *otherUser_;
    const auto& urls = other.urls;
    for (const std::string& url :
         {urls.searchByRegistrationNumber(row["reg_no"].get<std::string>(), 10),
          urls.searchByReleaseNumber(row["app_no"].get<std::string>(), 10),
          urls.searchByFileGuid(guid, 10), urls.goodsDeclarations(0, 100)})
        EXPECT_TRUE(other.getJson(url)["requests"].empty()) << url;
    // Nor by the first user's identifiers.
    for (const std::string& url :
         {urls.request(std::to_string(mine.id)), urls.files(std::to_string(mine.id)),
          urls.file(std::to_string(myMessages.front().first)),
          urls.file(std::to_string(myMessages.back().first))}) {
        transport::HttpAnswer answer = other.get(url);
        EXPECT_EQ(answer.ResultCode, 404) << url;
        EXPECT_EQ(answer.HTTP_Document.find(guid), std::string::npos) << url;
    }
    EXPECT_EQ(declarant_->get(declarant_->urls.request(std::to_string(theirs.id))).ResultCode, 404);
    // The first user's token does not open the other user's identifier.
    UserSide mixed({stand_->credentials().token, other.credentials().userId, "", ""},
                   stand_->baseUrl());
    EXPECT_EQ(mixed.get(mixed.urls.listBySendingDate(0, 10)).ResultCode, 403);
    // The first user still sees everything of its own.
    EXPECT_EQ(declarant_->message(mine.id, 0), mine.bytes);
}

// What the stand answers to raw request bytes within `seconds`; empty when
// it gave no complete answer line by then.
std::string rawExchange(int port, const std::string& bytes, int seconds) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
        send(fd, bytes.data(), bytes.size(), 0) == static_cast<ssize_t>(bytes.size())) {
        pollfd p{fd, POLLIN, 0};
        char buffer[4096];
        while (answer.find("\r\n") == std::string::npos && poll(&p, 1, seconds * 1000) > 0) {
            ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0)
                break;
            answer.append(buffer, static_cast<std::size_t>(got));
        }
    }
    close(fd);
    return answer.substr(0, answer.find("\r\n"));
}

TEST_F(GatewayEndToEnd, KordonToolRevokesTheRequestOfTheDocumentItsRevocationNames) {
    const StandCredentials& user = stand_->credentials();
    const fs::path ini = work_.write(
        "Shlagbaum.ini", "[CERT]\r\nSERIALNOMER=" + serial_ + "\r\n[OAIS]\r\nWEB_SERVICE_URL=" +
                             stand_->baseUrl() + "\r\nTokenISZL=" + user.token +
                             "\r\nUserIdServiceOAIS=" + user.userId + "\r\nFileIn_Del=0\r\n");
    auto toolSend = [&](const fs::path& file, const std::vector<std::string>& extra) {
        std::vector<std::string> args = {"send",       file.string(),       "--ini",
                                         ini.string(), "--provider-root",   providerRoot_.string(),
                                         "--xsd",      schemaDir().string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return runProgram(KORDON_TOOL, args, scratch_);
    };
    // Two declarations; the older one is revoked, so the request is not just
    // the newest one.
    std::vector<std::string> guids;
    std::vector<std::int64_t> ids;
    for (int i = 0; i < 2; ++i) {
        guids.push_back(newGuid());
        fs::path source =
            work_.write(guids.back() + ".xml",
                        readFileBytes(testDataDir() / "documents" / "goods-declaration-r055.xml"));
        ProgramRun sent = toolSend(source, {"--pto", "06536"});
        ASSERT_EQ(sent.exitCode, 0) << sent.err;
        ids.push_back(std::stoll(firstLine(sent.out)));
    }
    const std::string revocationGuid = newGuid();
    const fs::path revocation = work_.write(
        revocationGuid + "_RV.xml",
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n"
        "<DocumentRevocationRequest xmlns:None=\"http://www.customs.gov.by/ServiceISZL\">\r\n"
        "<RequestInfo ID=\"" +
            revocationGuid + "\">\r\n<DocumentID>" + guids[0] +
            "</DocumentID>\r\n<Reason><![CDATA[Ошибка в графе 33]]></Reason>\r\n"
            "</RequestInfo>\r\n</DocumentRevocationRequest>\r\n");
    ProgramRun revoked = toolSend(revocation, {});
    ASSERT_EQ(revoked.exitCode, 0) << revoked.err;
    advance(8);
    EXPECT_EQ(declarant_->single(ids[0])["status_id"], 19) << "the named document is revoked";
    EXPECT_NE(declarant_->single(ids[1])["status_id"], 19);

    // A revocation of a document the journal does not hold is refused before
    // anything is sent.
    const std::string strayGuid = newGuid();
    const fs::path stray =
        work_.write(strayGuid + "_RV.xml",
                    "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<DocumentRevocationRequest>\r\n"
                    "<RequestInfo ID=\"" +
                        strayGuid + "\">\r\n<DocumentID>" + newGuid() +
                        "</DocumentID>\r\n<Reason><![CDATA[x]]></Reason>\r\n</RequestInfo>\r\n"
                        "</DocumentRevocationRequest>\r\n");
    const size_t before = declarant_->listed().size();
    ProgramRun refused = toolSend(stray, {});
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_NE(refused.err.find("не найден в журнале"), std::string::npos) << refused.err;
    EXPECT_EQ(declarant_->listed().size(), before);
}

TEST_F(GatewayEndToEnd, APostWithoutABodyIsAnsweredAtOnce) {
    // No Content-Length and no Transfer-Encoding: the request has no body,
    // as curl -X POST writes it. The stand must not wait for more bytes.
    const std::string request =
        "POST /StandAdmin/clock/advance?seconds=1 HTTP/1.1\r\n"
        "Host: 127.0.0.1\r\n"
        "Authorization: Bearer " +
        stand_->credentials().adminToken + "\r\n\r\n";
    EXPECT_EQ(rawExchange(stand_->port(), request, 10), "HTTP/1.1 200 OK");
    // A send without a document is refused for what it is, not left hanging.
    const std::string send =
        "POST " + stand_->baseUrl().substr(host().size()) + "request/" + newGuid() +
        "?pto_id=06536 HTTP/1.1\r\n"
        "Host: 127.0.0.1\r\n"
        "Authorization: Bearer " +
        stand_->credentials().token + "\r\nUserId: " + stand_->credentials().userId + "\r\n\r\n";
    EXPECT_EQ(rawExchange(stand_->port(), send, 10), "HTTP/1.1 400 Bad Request");
}

}  // namespace
}  // namespace kordon::testing
