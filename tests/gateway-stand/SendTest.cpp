// Sending documents: what the gateway refuses at once and what it stores.

#include "StandFixture.h"

namespace kordon::stand::testing {
namespace {

class SendTest : public StandTest {};

TEST_F(SendTest, AnAcceptedDocumentIsAnsweredAndKeptByteForByte) {
    const std::string body = sharedDocument("goods-declaration-r055-cp1251.xml");
    const std::string guid = newGuidText();
    auto r = post("request/" + guid + "?pto_id=06536&remark=2407-0153", body);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->status, 200) << r->body;
    auto answer = nlohmann::json::parse(r->body);
    ASSERT_TRUE(answer["request"].is_array());
    const auto& item = answer["request"][0];
    EXPECT_EQ(item["status_id"], 0);
    EXPECT_EQ(item["rq_id"], item["id"]);
    std::string normalized;
    EXPECT_TRUE(readGatewayMoment(item["date_update"].get<std::string>(), normalized));

    const auto id = item["id"].get<std::int64_t>();
    auto row = request(id);
    EXPECT_EQ(row["file_guid"], guid);
    EXPECT_EQ(row["ed_type"], "ЭГТД");
    EXPECT_EQ(row["g05"], 4);
    EXPECT_EQ(row["pto_code"], "06536");
    EXPECT_EQ(row["remark"], "2407-0153");
    EXPECT_EQ(row["status_id"], 0);

    auto list = messages(id);
    ASSERT_EQ(list.size(), 1u);
    EXPECT_EQ(list[0].second, 0);
    auto source = get("file/" + std::to_string(list[0].first));
    EXPECT_EQ(source->body, body);  // windows-1251 bytes untouched
}

// The declaration with an (unchecked) XML signature that names it `signedId`.
std::string signedAs(const std::string& document, const std::string& signedId) {
    std::string text = document;
    const std::string end = "</gd:GoodsDeclaration>";
    text.insert(
        text.rfind(end),
        "<Signature xmlns=\"http://www.w3.org/2000/09/xmldsig#\" Id=\"SID-" + signedId + "\"/>");
    return text;
}

TEST_F(SendTest, RefusalsNameTheProblem) {
    const std::string declaration = sharedDocument("goods-declaration-r055.xml");
    const std::string valueDeclaration = sharedDocument("customs-value-declaration-r038-form1.xml");
    // Bob's declaration is no declaration of Alice's.
    const std::string bobsDeclaration = newGuidText();
    ASSERT_EQ(post("request/" + bobsDeclaration + "?pto_id=06536", declaration, kBob)->status, 200);
    struct Case {
        const char* name;
        std::string path;
        std::string body;
        int status;
        const char* words;
    };
    const Case cases[] = {
        {"not a GUID", "request/not-a-guid?pto_id=06536", declaration, 406,
         "Неверная структура имени файла."},
        {"GUID too short", "request/5020DC4A-26E8-4EE4-BE13-FE0ED6F636D?pto_id=06536", declaration,
         406, "Неверная структура имени файла."},
        {"no customs post", "request/" + newGuidText(), declaration, 400, "pto_id"},
        {"customs post not digits", "request/" + newGuidText() + "?pto_id=06;536", declaration, 400,
         "пост"},
        {"ДТС without its declaration", "request/" + newGuidText() + "?pto_id=06536",
         valueDeclaration, 400, "dt_guid"},
        {"dt_guid not a GUID", "request/" + newGuidText() + "?pto_id=06536&dt_guid=x",
         valueDeclaration, 400, "dt_guid"},
        {"not XML", "request/" + newGuidText() + "?pto_id=06536", "just text", 400, "XML"},
        {"empty body", "request/" + newGuidText() + "?pto_id=06536", "", 400, "документ"},
        {"revocation sent as a document", "request/" + newGuidText(),
         sharedDocument("5020DC4A-26E8-4EE4-BE13-FE0ED6F636D4_RV.xml"), 400, "revoke"},
        {"dt_guid of no declaration",
         "request/" + newGuidText() +
             "?pto_id=06536&dt_guid=" + "11111111-2222-3333-4444-555555555555",
         valueDeclaration, 400, "dt_guid"},
        {"dt_guid of another user's declaration",
         "request/" + newGuidText() + "?pto_id=06536&dt_guid=" + bobsDeclaration, valueDeclaration,
         400, "dt_guid"},
        {"signed under another GUID", "request/" + newGuidText() + "?pto_id=06536",
         signedAs(declaration, "AAD54F9F-5751-44E1-9CEE-3D36B729E1DD"), 406,
         "AAD54F9F-5751-44E1-9CEE-3D36B729E1DD"},
    };
    for (const auto& c : cases) {
        auto r = post(c.path, c.body);
        ASSERT_TRUE(r) << c.name;
        EXPECT_EQ(r->status, c.status) << c.name << ": " << r->body;
        auto error = nlohmann::json::parse(r->body, nullptr, false);
        ASSERT_TRUE(error.is_object()) << c.name;
        EXPECT_NE(error["errDescr"].get<std::string>().find(c.words), std::string::npos)
            << c.name << ": " << error["errDescr"];
    }
    // Nothing of the refused sends was stored.
    EXPECT_EQ(json(get("requests?offset=0&limit=20"))["requests"].size(), 0u);
}

TEST_F(SendTest, ASignedDocumentGoesUnderTheGuidItsSignatureNames) {
    const std::string guid = newGuidText();
    std::string lower = guid;
    for (auto& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto r = post("request/" + guid + "?pto_id=06536",
                  signedAs(sharedDocument("goods-declaration-r055.xml"), lower));
    ASSERT_TRUE(r);
    EXPECT_EQ(r->status, 200) << r->body;
}

TEST_F(SendTest, AValueDeclarationNamesADeclarationOfItsUser) {
    // Stored as if it had passed the customs check, so that customs accepts it.
    const std::string declaration = newGuidText();
    ASSERT_NE(
        inject(sharedDocument("goods-declaration-r055.xml"), "?pto_id=06536", kAlice, declaration),
        0);
    const std::string valueDeclaration = sharedDocument("customs-value-declaration-r038-form1.xml");
    // By its own GUID while customs has not given it one yet.
    auto r =
        post("request/" + newGuidText() + "?pto_id=06536&dt_guid=" + declaration, valueDeclaration);
    ASSERT_EQ(r->status, 200) << r->body;
    // By the identifier customs gave it.
    advance(600);
    std::string docGuid;
    const auto declarations = json(get("dt?offset=0&limit=20"));
    for (const auto& row : declarations["requests"])
        docGuid = row["doc_guid"].get<std::string>();
    ASSERT_FALSE(docGuid.empty());
    r = post("request/" + newGuidText() + "?pto_id=06536&dt_guid=" + docGuid, valueDeclaration);
    EXPECT_EQ(r->status, 200) << r->body;
    // A value declaration's own GUID names no goods declaration.
    const std::string valueGuid =
        json(get("requests?offset=0&limit=1"))["requests"][0]["file_guid"];
    r = post("request/" + newGuidText() + "?pto_id=06536&dt_guid=" + valueGuid, valueDeclaration);
    EXPECT_EQ(r->status, 400) << r->body;
}

TEST_F(SendTest, ADuplicateGuidIsRefusedAndTheFirstDocumentStays) {
    const std::string guid = newGuidText();
    auto first =
        post("request/" + guid + "?pto_id=06536", sharedDocument("goods-declaration-r055.xml"));
    ASSERT_EQ(first->status, 200);
    auto second =
        post("request/" + guid + "?pto_id=06611", sharedDocument("transit-declaration-r048.xml"));
    EXPECT_EQ(second->status, 400);
    EXPECT_NE(nlohmann::json::parse(second->body)["errDescr"].get<std::string>().find(guid),
              std::string::npos);
    auto rows = json(get("requests?offset=0&limit=20"))["requests"];
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0]["pto_code"], "06536");
}

TEST_F(SendTest, KindsDecideTheDocumentTypeAndWhatTheyNeed) {
    // The goods declaration the ДТС names.
    const std::string declaration = newGuidText();
    ASSERT_EQ(post("request/" + declaration + "?pto_id=06536",
                   sharedDocument("goods-declaration-r055.xml"))
                  ->status,
              200);
    struct Case {
        const char* file;
        std::string query;
        const char* edType;
        nlohmann::json g05;
    };
    const Case cases[] = {
        {"goods-declaration-r055.xml", "?pto_id=06536", "ЭГТД", 4},
        // The program's load rule and kind detection: another encoding, a code
        // written with blanks, the last EDocCode deciding, the rules' order.
        {"goods-declaration-r055-cp1251.xml", "?pto_id=06536", "ЭГТД", 4},
        {"goods-declaration-correction-r037.xml", "?pto_id=06536", "ЭКДТ", nullptr},
        {"kind-two-edoccodes-last-decides.xml", "?pto_id=06611", "ТД", nullptr},
        {"kind-stat-inside-goods-declaration.xml", "?pto_id=06536", "ЭСД", nullptr},
        {"customs-notice-r030.xml", "?pto_id=06536", "НЕИЗВЕСТНЫЙ", nullptr},
        {"goods-declaration-correction-r055.xml", "?pto_id=06536", "ЭКДТ", 2},
        {"transit-declaration-r048.xml", "?pto_id=06611", "ТД", 4},
        {"customs-value-declaration-r038-form1.xml", "?pto_id=06536&dt_guid=" + declaration, "ДТС",
         4},
        {"statistical-declaration.xml", "?pto_id=05600555", "ЭСД", 3},
        {"preliminary-information-auto.xml", "?pto_id=06611", "ЭПИ", nullptr},
        {"guarantee-certificate.xml", "?pto_id=06536", "ГС", nullptr},
        {"release-application-r031.xml", "?pto_id=06536", "ЭЗВТ", nullptr},
        {"report-by-warehouse.xml", "?pto_id=06536", "БД44", nullptr},
        {"epd-archive-request.xml", "", "БД44", nullptr},  // ЭПД needs no customs post
        {"epd-archive-requirement.xml", "?remark=%20%D0%AD%D0%9F%D0%94", "БД44", nullptr},
    };
    for (const auto& c : cases) {
        auto r = post("request/" + newGuidText() + c.query, sharedDocument(c.file));
        ASSERT_EQ(r->status, 200) << c.file << ": " << r->body;
        auto id = nlohmann::json::parse(r->body)["request"][0]["id"].get<std::int64_t>();
        auto row = request(id);
        EXPECT_EQ(row["ed_type"], c.edType) << c.file;
        if (!c.g05.is_null()) {
            EXPECT_EQ(row["g05"], c.g05) << c.file;
        }
    }
    // The remark is kept as sent, its leading blank included; newest first.
    EXPECT_EQ(json(get("requests?offset=0&limit=1"))["requests"][0]["remark"], " ЭПД");
}

}  // namespace
}  // namespace kordon::stand::testing
