// The attribute-certificate replica, the update file, HTTPS and unknown routes.

#include <cstdlib>
#include <fstream>

#include "StandFixture.h"
#include "base/Hex.h"

namespace kordon::stand::testing {
namespace {

class ServiceTest : public StandTest {
protected:
    httplib::Result replica(const std::string& serial, const std::string& token = kReplicaToken) {
        return client_->Get(
            ("/CertReplic/v1/certificate/" + serial).c_str(),
            httplib::Headers{{"Accept", "application/json"}, {"Authorization", "Bearer " + token}});
    }
};

TEST_F(ServiceTest, ReplicaAnswersTheAttributeCertificatesOfASerialInOrder) {
    folder_.write("replica/4A0B01/2.acr", std::string("\x30\x03\x02\x01\x02", 5));
    folder_.write("replica/4A0B01/1.acr", std::string("\x30\x03\x02\x01\x01", 5));
    folder_.write("replica/4A0B01/readme.txt", "not a certificate");
    auto r = replica("4A0B01");
    ASSERT_EQ(r->status, 200) << r->body;
    auto list = nlohmann::json::parse(r->body);
    ASSERT_TRUE(list.is_array());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["asn1"], "3003020101");
    EXPECT_EQ(list[1]["asn1"], "3003020102");
    EXPECT_EQ(replica("4a0b01")->status, 200) << "hex digits in either case";

    EXPECT_EQ(replica("4A0B01", kAlice.token)->status, 401)
        << "gateway tokens do not open the replica";
    EXPECT_EQ(replica("FFFF")->status, 404);
    for (const char* bad : {"..", "4A0B01%2F..%2F..", "x1", "%2E%2E", "4A0B01%00"}) {
        auto refused = replica(bad);
        ASSERT_TRUE(refused) << bad;
        EXPECT_TRUE(refused->status == 400 || refused->status == 404)
            << bad << ": " << refused->status;
    }
}

TEST_F(ServiceTest, UpdateFileStartsWithTheNewestVersionAndAComma) {
    auto r = client_->Get("/kordonvers.txt");
    ASSERT_EQ(r->status, 200);
    EXPECT_EQ(r->body.rfind(stand_->context().config.newestVersion + ",", 0), 0u) << r->body;
    EXPECT_NE(r->get_header_value("Content-Type").find("text/plain"), std::string::npos);
}

TEST_F(ServiceTest, UpdateSiteOffersANewerVersionAndFailsWhenToldTo) {
    auto set = admin("/StandAdmin/update?version=2.0.1&notice=New&failures=2");
    ASSERT_EQ(set->status, 200) << set->body;
    EXPECT_EQ(nlohmann::json::parse(set->body)["failures"], 2);
    EXPECT_EQ(client_->Get("/kordonvers.txt")->status, 503);
    EXPECT_EQ(client_->Get("/kordonvers.txt")->status, 503);
    auto served = client_->Get("/kordonvers.txt");
    ASSERT_EQ(served->status, 200);
    EXPECT_EQ(served->body, "2.0.1,New\r\n");
    auto state = nlohmann::json::parse(admin("/StandAdmin/update")->body);
    EXPECT_EQ(state["requests"], 3);
    EXPECT_EQ(state["failures"], 0);
    // Only the administrator on loopback changes the site; a bad count is refused.
    EXPECT_EQ(admin("/StandAdmin/update?failures=x")->status, 400);
    EXPECT_EQ(client_->Post("/StandAdmin/update?version=9", "", "text/plain")->status, 401);
}

TEST_F(ServiceTest, UnknownRoutesAndMethodsAreRefusedWithAnErrorObject) {
    EXPECT_EQ(get("nothing/here")->status, 404);
    auto wrongMethod = client_->Delete((std::string(kBasePath) + "requests").c_str());
    EXPECT_EQ(wrongMethod->status, 405);
    // A very long path is refused without harm.
    auto r = get("request/" + std::string(6000, 'a'));
    ASSERT_TRUE(r);
    EXPECT_GE(r->status, 400);
}

TEST_F(ServiceTest, ServesHttpsWithTheGivenCertificateAndKey) {
    const auto cert = folder_.file("tls.crt"), key = folder_.file("tls.key");
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -days 2 -keyout '" +
        key.string() + "' -out '" + cert.string() + "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0);
    auto config = testConfig(folder_.path());
    config.tlsCertificate = cert.string();
    config.tlsKey = key.string();
    stand_.reset();
    GatewayStand secure(config);
    secure.start();
    ASSERT_EQ(secure.baseUrl().rfind("https://127.0.0.1:", 0), 0u);
    httplib::Client client(secure.hostUrl());
    client.enable_server_certificate_verification(false);
    auto r = client.Get((std::string(kBasePath) + "user/info").c_str(), gatewayHeaders(kAlice));
    ASSERT_TRUE(r) << httplib::to_string(r.error());
    EXPECT_EQ(r->status, 200);
    EXPECT_EQ(nlohmann::json::parse(r->body)["unp"], kAlice.unp);
    // Plain HTTP to the HTTPS port gets no gateway answer.
    httplib::Client plain("http://127.0.0.1:" +
                          secure.hostUrl().substr(secure.hostUrl().rfind(':') + 1));
    plain.set_read_timeout(2, 0);
    auto refused =
        plain.Get((std::string(kBasePath) + "user/info").c_str(), gatewayHeaders(kAlice));
    EXPECT_TRUE(!refused || refused->status != 200);
}

TEST(StandConfigTest, ReadsBackWhatItWritesAndRefusesBrokenFiles) {
    kordon::testing::TemporaryFolder folder;
    auto config = testConfig(folder.path());
    config.customsPosts = {"06536", "06611"};
    auto again = parseConfig(configToJson(config), folder.path());
    EXPECT_EQ(configToJson(again), configToJson(config));
    EXPECT_EQ(again.users.at(1).name, "Боб Декларант");
    for (const char* broken :
         {"[]", "{", R"({"port": 70000})", R"({"users": [{"userId": "x"}]})",
          R"({"tls": {"certificate": "a.pem"}})", R"({"rateLimit": {"perSecond": 0}})",
          R"({"timing": {"checkSeconds": "soon"}})"})
        EXPECT_THROW(parseConfig(broken, folder.path()), ConfigError) << broken;
    EXPECT_THROW(loadConfig(folder.path() / "missing"), ConfigError);
}

}  // namespace
}  // namespace kordon::stand::testing
