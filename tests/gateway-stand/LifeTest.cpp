// The customs life: the statuses and notices a document collects, the
// rejection of what customs would not accept, revocation and the inspector's
// events.

#include "StandFixture.h"
#include "gateway-stand/XmlTools.h"
#include "support/TemporaryFolder.h"

namespace kordon::stand::testing {
namespace {

// Documents are put into the stand, its time is moved on with advance, and the tests read the
// status, the history and the notices that result. The calls to advance add up, so their order
// matters: an injected goods declaration has reached status 1, 3, 5 and 8 after 5, 15, 45 and 105
// seconds in total. History and inspector's events go through the admin paths, and field looks
// inside a notice by parsing it.
class LifeTest : public StandTest {
protected:
    // Keeps the order of the history, oldest first, as in 0, 1, 3, 5, 8. messageTypes runs the
    // other way.
    std::vector<int> statuses(std::int64_t id) {
        auto r = client_->Get(("/StandAdmin/requests/" + std::to_string(id) + "/history").c_str(),
                              httplib::Headers{{"Authorization", "Bearer " + kAdminToken}});
        std::vector<int> list;
        for (const auto& item : nlohmann::json::parse(r->body))
            list.push_back(item["status_id"].get<int>());
        return list;
    }
    // Drops the ids and keeps the order of messages, newest first. The sent document itself is the
    // entry of type 0 at the end.
    std::vector<int> messageTypes(std::int64_t id) {
        std::vector<int> types;
        for (const auto& [lnId, type] : messages(id))
            types.push_back(type);
        return types;
    }
    // Text of the last element of a qualified name in a notice.
    static std::string field(const std::string& notice, const std::string& name) {
        // A notice that does not parse comes back as a text with the parser's error, so the failed
        // comparison shows the cause and no null document is searched.
        std::string error;
        auto doc = parseXml(notice, error);
        if (!doc)
            return "unparsable: " + error;
        return elementText(documents::findElementByName(xmlDocGetRootElement(doc.get()), name));
    }
    // The text is encoded because it may hold characters such as & that would end the parameter.
    // With an empty text the parameter is left out and the notice carries the stand's own wording,
    // which the fault test relies on.
    httplib::Result event(std::int64_t id, int type, const std::string& text = {}) {
        return admin("/StandAdmin/requests/" + std::to_string(id) + "/events/" +
                     std::to_string(type) + (text.empty() ? "" : "?text=" + encodeQuery(text)));
    }
};

TEST_F(LifeTest, ADeclarationIsAcceptedRegisteredAndReleasedStepByStep) {
    const auto id = inject(sharedDocument("goods-declaration-r055.xml"));
    advance(2);  // the check is due 5 s after receipt; a margin for slow machines
    EXPECT_EQ(request(id)["status_id"], 0) << "nothing happens before its time";
    // Together with the 2 s above this makes the 5 s at which the check is due.
    advance(3);
    auto row = request(id);
    EXPECT_EQ(row["status_id"], 1);
    EXPECT_TRUE(
        hasShape(row["doc_guid"].get<std::string>(), "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"));
    advance(10);
    EXPECT_EQ(request(id)["status_id"], 3);
    advance(30);
    row = request(id);
    EXPECT_EQ(row["status_id"], 5);
    // Kept for the notices below: registration and permission must both name this same number.
    const std::string regNo = row["reg_no"];
    EXPECT_TRUE(hasShape(regNo, "BY/999999/999999999")) << regNo;
    EXPECT_FALSE(row["date_reg"].is_null());
    advance(60);
    row = request(id);
    EXPECT_EQ(row["status_id"], 8);
    EXPECT_FALSE(row["app_no"].is_null());
    EXPECT_FALSE(row["date_app"].is_null());
    EXPECT_EQ(row["lnp"], "0653601");
    EXPECT_EQ(statuses(id), (std::vector<int>{0, 1, 3, 5, 8}));
    // Five statuses but only three notices: status 1 brings none, and the last entry is the
    // document itself.
    EXPECT_EQ(messageTypes(id), (std::vector<int>{8, 5, 3, 0}));  // newest first

    const std::string registration = notice(id, 5);
    EXPECT_EQ(field(registration, "RegistrationNumber"), regNo);
    EXPECT_EQ(field(notice(id, 3), "EntryCount"), "0");
    const std::string permission = notice(id, 8);
    EXPECT_EQ(field(permission, "PermissionNumber"), row["app_no"]);
    EXPECT_EQ(field(permission, "RegistrationNumber"), regNo);
    // The permission names the document by the GUID it was sent under, not by the doc_guid it got
    // later.
    EXPECT_EQ(field(permission, "DocumentID"), row["file_guid"]);
}

TEST_F(LifeTest, OtherKindsEndAtAcceptance) {
    const auto id = inject(sharedDocument("epd-archive-request.xml"), "");
    // An hour is far beyond the 105 s of a full declaration life, so status 3 is the end here and
    // not a wait for the next step.
    advance(3600);
    EXPECT_EQ(request(id)["status_id"], 3);
    EXPECT_EQ(statuses(id), (std::vector<int>{0, 1, 3}));
    EXPECT_TRUE(request(id)["reg_no"].is_null());
}

TEST_F(LifeTest, AnUnsignedDocumentIsRejectedWithAProtocolEntry) {
    // Sent with post, because inject stores a document as if it had passed the check, and there
    // would be no rejection to look at.
    auto r = post("request/" + newGuidText() + "?pto_id=06536",
                  sharedDocument("goods-declaration-r055.xml"));
    const auto id = nlohmann::json::parse(r->body)["request"][0]["id"].get<std::int64_t>();
    advance(3600);
    EXPECT_EQ(request(id)["status_id"], 2);
    EXPECT_EQ(messageTypes(id), (std::vector<int>{2, 0}));
    const std::string rejection = notice(id, 2);
    EXPECT_EQ(field(rejection, "EntryCount"), "1");
    EXPECT_EQ(field(rejection, "Type"), "0");
    EXPECT_NE(field(rejection, "Text").find("не подписан"), std::string::npos) << rejection;
    EXPECT_NE(rejection.find("http://www.w3.org/2003/05/soap-envelope"), std::string::npos);
}

TEST_F(LifeTest, ACmsMessageNotSignedWithTheNationalAlgorithmsIsRejected) {
    // A CMS signed-data message made by OpenSSL (SHA-256 and RSA) with an XML
    // inside: readable, so accepted, then rejected by the signature check.
    const std::string cms = kordon::testing::readFileBytes(
        kordon::testing::sourceDir() / "tests/gateway-stand/data/signed-message.b64");
    ASSERT_FALSE(cms.empty());
    auto r = post("request/" + newGuidText() + "?pto_id=06536", cms, kAlice, true);
    ASSERT_EQ(r->status, 200) << r->body;
    const auto id = nlohmann::json::parse(r->body)["request"][0]["id"].get<std::int64_t>();
    EXPECT_EQ(request(id)["ed_type"], "ЭГТД");  // the kind is read from the content
    advance(3600);
    EXPECT_EQ(request(id)["status_id"], 2);
    // The mention of CMS tells this rejection from the one for a document with no signature at
    // all.
    EXPECT_NE(field(notice(id, 2), "Text").find("CMS"), std::string::npos);
    // Base64 text that is no CMS message is refused at once.
    EXPECT_EQ(
        post("request/" + newGuidText() + "?pto_id=06536", "bm90IGNtcw==", kAlice, true)->status,
        400);
}

TEST_F(LifeTest, RevocationRevokesADocumentThatAllowsIt) {
    const std::string rv = sharedDocument("5020DC4A-26E8-4EE4-BE13-FE0ED6F636D4_RV.xml");
    // The revocation request names the document by its file GUID.
    const std::string revokedGuid = between(rv, "<DocumentID>", "</DocumentID>");
    ASSERT_FALSE(revokedGuid.empty());
    // The target is stored under the GUID that the sample revocation names. With another GUID the
    // request would end in status 21, as in the next test.
    const auto target =
        inject(sharedDocument("goods-declaration-r055.xml"), "?pto_id=06536", kAlice, revokedGuid);
    advance(20);  // accepted (3), not yet registered
    ASSERT_EQ(request(target)["status_id"], 3);
    // The revocation is a document of its own, with its own id and statuses, so from here on two
    // rows are followed.
    const auto revocation =
        nlohmann::json::parse(
            admin("/StandAdmin/users/" + kAlice.userId + "/revoke/" + std::to_string(target), rv)
                ->body)["request"][0]["id"]
            .get<std::int64_t>();
    EXPECT_EQ(request(revocation)["ed_type"], "ОТЗЫВ");
    advance(5);
    // Within the same 5 s the request reaches 22 and its target 19; the request itself gets to 19
    // only later.
    EXPECT_EQ(request(revocation)["status_id"], 22);
    EXPECT_EQ(request(target)["status_id"], 19);
    // The notice type is 18 although the status is 19, so one number cannot be taken for the
    // other.
    EXPECT_NE(field(notice(target, 18), "Reason").find("Ошибочно указан"), std::string::npos)
        << notice(target, 18);
    advance(3600);
    EXPECT_EQ(request(revocation)["status_id"], 19);
    EXPECT_EQ(request(target)["status_id"], 19) << "a revoked document goes no further";
}

TEST_F(LifeTest, RevocationOfAReleasedDocumentIsRefused) {
    const std::string rv = sharedDocument("5020DC4A-26E8-4EE4-BE13-FE0ED6F636D4_RV.xml");
    const std::string revokedGuid = between(rv, "<DocumentID>", "</DocumentID>");
    ASSERT_FALSE(revokedGuid.empty());
    const auto released =
        inject(sharedDocument("goods-declaration-r055.xml"), "?pto_id=06536", kAlice, revokedGuid);
    // Injected without the GUID named in the sample, so that the last part of the test has a
    // target that does not match.
    const auto other = inject(sharedDocument("goods-declaration-r055.xml"));
    advance(3600);
    ASSERT_EQ(request(released)["status_id"], 8);
    auto revoke = [&](std::int64_t target) {
        auto r =
            admin("/StandAdmin/users/" + kAlice.userId + "/revoke/" + std::to_string(target), rv);
        return nlohmann::json::parse(r->body)["request"][0]["id"].get<std::int64_t>();
    };
    const auto refused = revoke(released);
    advance(5);
    EXPECT_EQ(request(refused)["status_id"], 4);
    EXPECT_EQ(request(released)["status_id"], 8);
    EXPECT_NE(field(notice(refused, 4), "ReturnReason").find("не предполагающий отзыв"),
              std::string::npos);
    // A revocation whose DocumentID names another document is refused (21).
    const std::string ownId = between(rv, "RequestInfo ID=\"", "\"");
    ASSERT_FALSE(ownId.empty());
    // Only the request's own ID is replaced, which makes it a different request. Its DocumentID
    // still names the released document, so sending it against the other one gives the mismatch.
    std::string secondRv = rv;
    secondRv.replace(secondRv.find(ownId), ownId.size(), "11111111-2222-4333-8444-555555555555");
    auto r =
        admin("/StandAdmin/users/" + kAlice.userId + "/revoke/" + std::to_string(other), secondRv);
    ASSERT_EQ(r->status, 200) << r->body;
    const auto mismatched = nlohmann::json::parse(r->body)["request"][0]["id"].get<std::int64_t>();
    advance(5);
    EXPECT_EQ(request(mismatched)["status_id"], 21);
}

TEST_F(LifeTest, InspectorEventsGiveTheirStatusAndNotice) {
    struct Case {
        int event;
        int status;
        int messageType;
        const char* element;
    };
    // Status and notice type often equal the event number, but not in each case: event 11 sends a
    // notice of type 15, and event 27 leaves the status at 5.
    const Case cases[] = {
        {6, 6, 6, "RequirementText"}, {7, 7, 7, "RefusalReason"}, {11, 11, 15, "ReturnReason"},
        {23, 23, 23, "Reason"},       {27, 5, 27, "Text"},        {20, 20, 20, "CancelledNumber"},
        {9, 9, 9, "s:Text"},
    };
    for (const auto& c : cases) {
        // Each event gets a fresh document, since an event changes the status and one such as 20
        // closes the document to further events.
        const auto id = inject(sharedDocument("goods-declaration-r055.xml"));
        advance(50);  // registered (5)
        ASSERT_EQ(request(id)["status_id"], 5);
        // The characters at the end test two steps at once: they must survive the query encoding
        // and then the escaping in the XML of the notice.
        auto r = event(id, c.event, "Текст инспектора <&>");
        ASSERT_EQ(r->status, 200) << c.event << ": " << r->body;
        EXPECT_EQ(request(id)["status_id"], c.status) << c.event;
        const std::string body = notice(id, c.messageType);
        // For event 20 the element checked is a number, which must repeat the app_no of the row,
        // and not the inspector's text.
        if (c.event == 20)
            EXPECT_EQ(field(body, c.element), request(id)["app_no"]);
        else
            EXPECT_EQ(field(body, c.element), "Текст инспектора <&>") << c.event << ": " << body;
    }
}

TEST_F(LifeTest, AnnulmentAndFaultCarryWhatTheProgramReads) {
    const auto id = inject(sharedDocument("goods-declaration-r055.xml"));
    advance(3600);
    ASSERT_EQ(event(id, 20)->status, 200);
    const std::string cancellation = notice(id, 20);
    // Needed only as the place for the result; the test asks whether the date can be read at all.
    std::string moment;
    EXPECT_TRUE(readGatewayMoment(field(cancellation, "DateCancelled"), moment));
    EXPECT_FALSE(field(cancellation, "CancelledNumber").empty());
    EXPECT_EQ(event(id, 9)->status, 409) << "an annulled document takes no further event";
    EXPECT_EQ(event(id, 5)->status, 400) << "not an inspector's event";
    // An id that does not exist gets 409, the same answer as a closed document, and not 404.
    EXPECT_EQ(event(999999999, 6)->status, 409);

    const auto faulty = inject(sharedDocument("goods-declaration-r055.xml"));
    // No advance comes first: a fault is possible on a document just received. No text is given
    // either, so the wording checked below is the stand's own.
    ASSERT_EQ(event(faulty, 9)->status, 200);
    const std::string fault = notice(faulty, 9);
    std::string error;
    auto doc = parseXml(fault, error);
    ASSERT_TRUE(doc) << error;
    // The search is narrowed step by step because a SOAP 1.2 fault has a Value directly under Code
    // as well as one under Subcode.
    xmlNode* body = documents::findElementByName(xmlDocGetRootElement(doc.get()), "s:Body");
    EXPECT_EQ(elementText(documents::findElementByName(
                  documents::findElementByName(body, "s:Subcode"), "s:Value")),
              "a:ERR.MSG.08");
    EXPECT_EQ(elementText(documents::findElementByName(
                  documents::findElementByName(body, "s:Reason"), "s:Text")),
              "ЭЦП недействительна :-12: Неверная подпись");
}

TEST_F(LifeTest, TheLifeSurvivesARestartOfTheStand) {
    const auto id = inject(sharedDocument("goods-declaration-r055.xml"));
    // Stops midway, so that the steps to 5 and 8 are still ahead and the restarted stand must make
    // them from what the folder holds.
    advance(20);
    ASSERT_EQ(request(id)["status_id"], 3);
    startStand(testConfig(folder_.path()));  // same data folder
    EXPECT_EQ(request(id)["status_id"], 3);
    advance(3600);
    EXPECT_EQ(request(id)["status_id"], 8);
    // The history covers both runs, with no step lost or made twice.
    EXPECT_EQ(statuses(id), (std::vector<int>{0, 1, 3, 5, 8}));
}

}  // namespace
}  // namespace kordon::stand::testing
