// Notices are SOAP 1.2 envelopes whose elements the program's renderer finds
// by name; values are escaped, protocols counted.

#include <gtest/gtest.h>

#include "gateway-stand/NoticeBuilder.h"
#include "gateway-stand/XmlTools.h"

namespace kordon::stand::testing {
namespace {

// Notices are made by calling the builder functions directly, with no stand running, then parsed
// again and searched by element name. parseNotice checks the envelope and hands over the document
// with its body, from which the tests walk down a path of names and compare the text found with
// the value put in. The nodes belong to the parsed document, so a Parsed must outlive each node
// taken from it.
struct Parsed {
    documents::XmlDocPtr doc;
    xmlNode* body = nullptr;
};

// The body is null when the text does not parse or has no s:Body, so callers test it before they
// go on. The checks are EXPECT because ASSERT cannot be used in a function that returns a value.
Parsed parseNotice(const std::string& text) {
    Parsed p;
    std::string error;
    p.doc = parseXml(text, error);
    EXPECT_TRUE(p.doc) << error << "\n" << text;
    if (!p.doc)
        return p;
    xmlNode* root = xmlDocGetRootElement(p.doc.get());
    // The prefix matters as well as the namespace: the lookups go by prefixed names such as s:Body
    // and would miss the same element under another prefix.
    EXPECT_EQ(documents::qualifiedName(root), "s:Envelope");
    EXPECT_STREQ(reinterpret_cast<const char*>(root->ns->href), kSoapEnvelopeNamespace);
    p.body = documents::findElementByName(root, "s:Body");
    EXPECT_NE(p.body, nullptr);
    return p;
}

// Each name is searched for under the node found for the name before it. Once a step fails, the
// rest stay null and the result is a marker text, so a missing element is not mistaken for an
// empty one.
std::string at(xmlNode* start, std::initializer_list<const char*> path) {
    xmlNode* node = start;
    for (const char* name : path)
        node = node ? documents::findElementByName(node, name) : nullptr;
    return node ? elementText(node) : std::string("<missing>");
}

TEST(NoticeTest, EachNoticeHoldsTheElementsTheRendererReads) {
    // Each pair in expected is a path of element names and the text that must stand at its end.
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::pair<std::vector<const char*>, std::string>> expected;
    };
    PermissionFields permission{"G",
                                "10",
                                "ВП/161226/0000001",
                                "2026-12-16T10:00:00.0000000Z",
                                "BY/161226/000000001",
                                "0653601",
                                "06536",
                                "2026-12-24T10:00:00.0000000Z"};
    IntermediateFields intermediate{"G", "21", "D1", "D2", "причина", "правообладатель", "0653601"};
    // D1 and D2 differ, so ExpirationDate and DateOff would show it if a builder swapped its two
    // dates.
    const Case cases[] = {
        {"acceptance",
         acceptanceNotice("G", "D", "N1"),
         {{{"DocumentAcceptanceNotice", "NoticeInfo", "DateAccepted"}, "D"},
          {{"DocumentAcceptanceNotice", "NoticeInfo", "AcceptanceNumber"}, "N1"},
          {{"DocumentAcceptanceNotice", "NoticeInfo", "ControlLog", "EntryCount"}, "0"}}},
        {"registration",
         registrationNotice("G", "D", "BY/161226/000000001"),
         {{{"DocumentRegistrationNotice", "NoticeInfo", "RegistrationNumber"},
           "BY/161226/000000001"}}},
        {"requirement",
         requirementNotice("R1", "D1", "D2", "текст"),
         {{{"DocumentRequirementNotice", "NoticeInfo", "RequirementID"}, "R1"},
          {{"DocumentRequirementNotice", "NoticeInfo", "ExpirationDate"}, "D2"},
          {{"DocumentRequirementNotice", "NoticeInfo", "RequirementText"}, "текст"}}},
        {"refusal",
         refusalNotice("G", "90", "причина", "D", "BY/1", "0653601"),
         {{{"DocumentRefusalNotice", "NoticeInfo", "RefusalReason"}, "причина"},
          {{"DocumentRefusalNotice", "NoticeInfo", "LNP"}, "0653601"}}},
        {"permission",
         permissionNotice(permission),
         {{{"DocumentPermissionNotice", "NoticeInfo", "PermissionNumber"}, "ВП/161226/0000001"},
          {{"DocumentPermissionNotice", "NoticeInfo", "DestinationCustomsCode"}, "06536"},
          {{"DocumentPermissionNotice", "NoticeInfo", "DateLimit"},
           "2026-12-24T10:00:00.0000000Z"}}},
        {"cancellation",
         cancellationNotice("G", "2021-03-01T21:30:00Z", "АН/1"),
         {{{"DocumentCancellationNotice", "NoticeInfo", "DateCancelled"}, "2021-03-01T21:30:00Z"},
          {{"DocumentCancellationNotice", "NoticeInfo", "CancelledNumber"}, "АН/1"}}},
        {"intermediate",
         intermediateDecisionNotice(intermediate),
         {{{"IntermediateSolution", "NoticeInfo", "DateOff"}, "D2"},
          {{"IntermediateSolution", "NoticeInfo", "CopyrightHolder"}, "правообладатель"}}},
        {"revocation", revocationNotice("G", "D", "ошибка"), {{{"Reason"}, "ошибка"}}},
        {"return",
         returnNotice("G", "причина", "D", {"C", {}}),
         {{{"DocumentReturnNotice", "NoticeInfo", "ReturnReason"}, "причина"},
          {{"DocumentReturnNotice", "NoticeInfo", "DateReturned"}, "D"}}},
    };
    for (const auto& c : cases) {
        auto p = parseNotice(c.text);
        // parseNotice has already recorded the failure, so the loop goes on and the other notices
        // are still checked.
        if (!p.body)
            continue;
        for (const auto& [path, value] : c.expected) {
            // A path of a single name is searched from the root, a longer one from the body. Only
            // the revocation uses the short form, which leaves open where in the envelope its
            // Reason stands.
            xmlNode* start = path.size() == 1 ? xmlDocGetRootElement(p.doc.get()) : p.body;
            std::vector<const char*> steps(path.begin(), path.end());
            // The same walk as in at, written out because the path is a vector here and at takes
            // an initializer list.
            xmlNode* node = start;
            for (const char* name : steps)
                node = node ? documents::findElementByName(node, name) : nullptr;
            EXPECT_EQ(node ? elementText(node) : "<missing>", value)
                << c.name << " " << steps.back();
        }
    }
}

TEST(NoticeTest, RejectionCarriesEveryEntryEscaped) {
    ControlEntry first;
    first.section = "Подпись ЭЦП";
    first.field = "DigestValue";
    first.code = "ЭЦП.13";
    first.text = "значение <a> & \"b\"";
    // A copy, so the two entries differ only in type and goods number.
    ControlEntry second = first;
    second.type = "1";
    second.goodsNumber = "2";
    auto p = parseNotice(rejectionNotice("G", "D", "причина", {"C", {first, second}}));
    ASSERT_NE(p.body, nullptr);
    xmlNode* log = documents::findElementByName(p.body, "ControlLog");
    // The count must agree with the number of Entry elements found below, two in both places.
    EXPECT_EQ(at(log, {"EntryCount"}), "2");
    EXPECT_EQ(at(p.body, {"RejectionReason", "Description"}), "причина");
    auto entries = findAllByName(documents::findElementByName(log, "Entries"), "Entry");
    ASSERT_EQ(entries.size(), 2u);
    // Comparing after parsing catches two mistakes: the bare & would make the document unreadable
    // if it were not escaped, and a value escaped twice would not come back as it was given.
    EXPECT_EQ(at(entries[0], {"Text"}), "значение <a> & \"b\"");
    // The first entry sets no type, so 0 is what an entry carries by default.
    EXPECT_EQ(at(entries[0], {"Type"}), "0");
    EXPECT_EQ(at(entries[1], {"Type"}), "1");
    EXPECT_EQ(at(entries[1], {"GoodsNumber"}), "2");
}

TEST(NoticeTest, ReviewResultsListDecisionsAndTheFaultItsCodes) {
    // A decision travels as an entry of the control log, in the same type that a rejection uses
    // for its errors.
    ControlEntry decision;
    decision.text = "Ввоз разрешён";
    auto review = parseNotice(reviewResultsNotice("G", "D", "N", {"C", {decision}}));
    ASSERT_NE(review.body, nullptr);
    EXPECT_EQ(at(review.body,
                 {"ReviewResultsNotice", "NoticeInfo", "ControlLog", "Entries", "Entry", "Text"}),
              "Ввоз разрешён");
    auto fault = parseNotice(processingFault("a:ERR.MSG.08", "ЭЦП недействительна <x>"));
    ASSERT_NE(fault.body, nullptr);
    // The path goes through Subcode because Code in a SOAP 1.2 fault has a Value of its own.
    EXPECT_EQ(at(fault.body, {"s:Subcode", "s:Value"}), "a:ERR.MSG.08");
    EXPECT_EQ(at(fault.body, {"s:Reason", "s:Text"}), "ЭЦП недействительна <x>");
}

}  // namespace
}  // namespace kordon::stand::testing
