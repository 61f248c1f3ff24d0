// Signature wrapping: a signed document rearranged so that the signed
// fragment still verifies while the program's readers, which take elements by
// name, find content nobody signed. A signature counts only when it covers
// what the program reads; the program's verifier, kordon-tool verify, the
// SignedXml component (the signing window's check) and the gateway stand all
// refuse such a document with the reason.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "SigningTestFixture.h"
#include "documents/CustomsDocument.h"
#include "gateway-stand/CustomsCheck.h"
#include "signature/SignedXmlApi.h"
#include "signature/SignedXmlComponent.h"
#include "signature/XmlSignatureSigner.h"
#include "signature/XmlSignatureVerifier.h"
#include "support/ProgramRun.h"

namespace kordon {
namespace {

namespace fs = std::filesystem;
using signature::xmldsig::VerifyCode;

// The part of `text` from the first `open` to the end of the first `close`
// after it.
struct Span {
    std::size_t begin;
    std::size_t end;
};

Span spanOf(const std::string& text, const std::string& open, const std::string& close) {
    const std::size_t begin = text.find(open);
    EXPECT_NE(begin, std::string::npos) << open;
    const std::size_t end = text.find(close, begin) + close.size();
    return {begin, end};
}

std::string cut(std::string& text, Span span) {
    std::string part = text.substr(span.begin, span.end - span.begin);
    text.erase(span.begin, span.end - span.begin);
    return part;
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    const std::size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    return text.replace(at, from.size(), to);
}

const std::string kDeclarantOpen = "<Declarant ID=\"d\">";
const std::string kTaxpayer = "<csdo:TaxpayerId>291456789</csdo:TaxpayerId>";
const std::string kOtherTaxpayer = "<csdo:TaxpayerId>190000001</csdo:TaxpayerId>";

// The signed Declarant moves into a new element after the signature; a copy
// naming another taxpayer takes its place (with the ID or without).
std::string wrapped(std::string text, bool copyKeepsId) {
    const std::string declarant = cut(text, spanOf(text, kDeclarantOpen, "</Declarant>"));
    std::string copy = replaced(declarant, kTaxpayer, kOtherTaxpayer);
    if (!copyKeepsId)
        copy = replaced(copy, kDeclarantOpen, "<Declarant>");
    text.insert(text.find("<DT>") + 4, copy);
    const std::size_t end = text.rfind("</DT>");
    return text.insert(end, "<Wrapper>" + declarant + "</Wrapper>");
}

// The Signature moved to the front of the root.
std::string signatureFirst(std::string text) {
    const std::string signature = cut(text, spanOf(text, "<Signature", "</Signature>"));
    return text.insert(text.find("<DT>") + 4, signature);
}

// Signed afresh, with the first reference naming the declaration inside the
// envelope instead of the envelope's Declarant.
std::string innerReference(const std::string& text) {
    std::string unsigned_ = text;
    cut(unsigned_, spanOf(unsigned_, "<Signature", "</Signature>"));
    unsigned_ = replaced(unsigned_, "<gd:GoodsDeclaration ", "<gd:GoodsDeclaration ID=\"x\" ");
    testing::SigningFixture fixture;
    const auto& keyData = fixture.certificate.keyData;
    auto key = fixture.provider.acquireContainer(keyData->containerName, keyData->providerType,
                                                 fixture.prompts);
    auto outcome =
        signature::xmldsig::signXmlText(unsigned_, {"x"}, *key, *fixture.certificate.current,
                                        std::chrono::system_clock::now(), "urn:time");
    EXPECT_EQ(outcome.code, VerifyCode::Valid) << outcome.text;
    return outcome.signedXml;
}

struct Rearranged {
    const char* name;
    std::function<std::string(const std::string& signedText)> change;
    VerifyCode code;
    const char* reason;  // a part of the verifier's text
    const char* signatureId = "SID-d";
};

const Rearranged kRearranged[] = {
    {"unchanged", [](const std::string& text) { return text; }, VerifyCode::Valid, "Подпись верна"},
    {"signed_element_moved_after_the_signature",
     [](const std::string& text) { return wrapped(text, false); }, VerifyCode::ContentNotCovered,
     "Подпись неверна! Подпись не охватывает содержимое документа: элемент Signature должен быть "
     "последним элементом корня <DT>"},
    {"duplicate_id", [](const std::string& text) { return wrapped(text, true); },
     VerifyCode::ReferenceNotFound, "Фрагмент #d не найден в документе или указан не однозначно"},
    {"signature_moved_to_the_front", signatureFirst, VerifyCode::ContentNotCovered,
     "элемент Signature должен быть последним элементом корня <DT>"},
    {"unsigned_element_beside_the_declarant",
     [](const std::string& text) {
         std::string changed = text;
         const std::size_t at = changed.find("<Signature");
         return changed.insert(at, "<Declarant>" + kOtherTaxpayer + "</Declarant>");
     },
     VerifyCode::ContentNotCovered, "элемент <Declarant> в корне <DT> лежит вне подписанного"},
    {"reference_to_an_element_inside_the_envelope", innerReference, VerifyCode::ContentNotCovered,
     "ссылка #x должна указывать на элемент Declarant, первый элемент корня <DT>", "SID-x"},
};

class Wrapping : public ::testing::TestWithParam<std::tuple<Rearranged, settings::SigningMode>> {};

TEST_P(Wrapping, CountsOnlyASignatureOverWhatTheProgramReads) {
    const auto& [rearranged, mode] = GetParam();
    testing::SigningFixture fixture;
    fixture.settings.mode = mode;
    const fs::path source = fixture.sample("goods-declaration-r055.xml", "d.xml");
    auto output = signature::runSigning(source.string(), fixture.settings, fixture.environment());
    ASSERT_TRUE(output) << ::testing::PrintToString(fixture.prompts.messageTexts());
    const std::string text = rearranged.change(testing::readFileBytes(*output));

    const auto result = signature::xmldsig::verifyXmlSignature(text);
    EXPECT_EQ(result.code, rearranged.code) << result.text;
    EXPECT_NE(result.text.find(rearranged.reason), std::string::npos) << result.text;

    // The signing window's check goes through the SignedXml component.
    std::string loadError;
    auto component =
        signature::SignedXmlComponent::load(testing::signedXmlLibrary(), {}, loadError);
    ASSERT_TRUE(component) << loadError;
    EXPECT_EQ(component->verify(text, rearranged.signatureId, KORDON_SIGNEDXML_OPTIONS),
              static_cast<int>(rearranged.code));
}

INSTANTIATE_TEST_SUITE_P(Declaration, Wrapping,
                         ::testing::Combine(::testing::ValuesIn(kRearranged),
                                            ::testing::Values(settings::SigningMode::Norim,
                                                              settings::SigningMode::STBCrypt)),
                         [](const auto& p) {
                             return std::string(std::get<0>(p.param).name) +
                                    (std::get<1>(p.param) == settings::SigningMode::Norim
                                         ? "_Norim"
                                         : "_STBCrypt");
                         });

// A document kept whole (a guarantee certificate): the program reads the last
// gc:DeclarantInfo, so a signed one followed by an unsigned copy is refused.
TEST(Wrapping, AnUnsignedCopyAfterTheSignedElementOfADocumentKeptWhole) {
    testing::SigningFixture fixture;
    const fs::path source =
        fixture.sample("guarantee-certificate.xml", "guarantee-certificate.xml");
    auto output = signature::runSigning(source.string(), fixture.settings, fixture.environment());
    ASSERT_TRUE(output);
    std::string text = testing::readFileBytes(*output);
    ASSERT_TRUE(signature::xmldsig::verifyXmlSignature(text).valid());
    const Span info = spanOf(text, "<gc:DeclarantInfo", "</gc:DeclarantInfo>");
    std::string copy = text.substr(info.begin, info.end - info.begin);
    copy = replaced(copy, " ID=\"guarantee-certificate\"", "");
    text.insert(info.end, copy);
    const auto result = signature::xmldsig::verifyXmlSignature(text);
    EXPECT_EQ(result.code, VerifyCode::ContentNotCovered) << result.text;
    EXPECT_NE(result.text.find("ссылка #guarantee-certificate указывает не на тот элемент "
                               "<gc:DeclarantInfo>, который читает программа"),
              std::string::npos)
        << result.text;
}

// kordon-tool with the test container's password, as a script gives it;
// what it said on either stream comes back as one text.
struct ToolRun {
    int exit = -1;
    std::string output;
};

ToolRun tool(const std::vector<std::string>& arguments, const testing::TemporaryFolder& folder) {
    ::setenv("KORDON_PIN", testing::kContainerPassword, 1);
    const testing::ProgramRun run = testing::runProgram(KORDON_TOOL, arguments, folder);
    ::unsetenv("KORDON_PIN");
    return {run.exitCode, run.out + run.err};
}

// kordon-tool sign, the declaration wrapped, kordon-tool verify; and the same
// declaration sent to the gateway stand's check.
TEST(Wrapping, KordonToolVerifyAndTheGatewayStandRefuseTheWrappedDeclaration) {
    testing::TestSigner& signer = testing::TestSigner::shared();
    testing::TemporaryFolder folder;
    const fs::path source =
        folder.write("d.xml", testing::readFileBytes(testing::testDataDir() / "documents" /
                                                     "goods-declaration-r055.xml"));
    const std::string root = signer.root.path().string();
    const ToolRun signRun = tool({"sign", source.string(), "--provider-root", root, "--cert",
                                  signer.issued.serialText, "--xsd", testing::schemaDir().string()},
                                 folder);
    ASSERT_EQ(signRun.exit, 0) << signRun.output;
    const fs::path output = folder.path() / "Out" / "d.sgn.xml";
    const std::string signedText = testing::readFileBytes(output);
    ASSERT_EQ(tool({"verify", output.string(), "--provider-root", root}, folder).exit, 0);

    const fs::path changed = folder.write("wrapped.xml", wrapped(signedText, false));
    const ToolRun verifyRun = tool({"verify", changed.string(), "--provider-root", root}, folder);
    EXPECT_EQ(verifyRun.exit, 2) << verifyRun.output;
    EXPECT_NE(verifyRun.output.find("Подпись неверна!"), std::string::npos) << verifyRun.output;

    stand::CheckInput input;
    input.body = testing::readFileBytes(changed);
    input.userUnp = "291456789";
    input.now = std::chrono::system_clock::now();
    const auto entries = stand::customsCheck(input);
    ASSERT_FALSE(entries.empty());
    EXPECT_TRUE(std::any_of(entries.begin(), entries.end(), [](const stand::ControlEntry& e) {
        return e.text.find("Подпись неверна!") != std::string::npos;
    })) << entries.front().text;
    input.body = signedText;
    const auto intact = stand::customsCheck(input);
    EXPECT_TRUE(intact.empty()) << intact.front().text;
}

}  // namespace
}  // namespace kordon
