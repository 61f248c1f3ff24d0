// The own mode's output stays byte for byte what it was: for every kind of
// sample, the six working files and the signed file (with the parts that
// depend on the test key masked: the signature value and KeyInfo) are
// compared by their belt-hash with the values recorded from the file-to-file
// signer. Any change of how a fragment is written, canonicalized or digested
// shows up here.

#include <gtest/gtest.h>

#include <algorithm>

#include "SigningTestFixture.h"
#include "base/Hex.h"
#include "crypto/Belt.h"
#include "signature/EnvelopedSignature.h"

namespace kordon {
namespace {

namespace fs = std::filesystem;
using testing::SigningFixture;

// The text between `open` and `close` replaced by "*".
void mask(std::string& bytes, const std::string& open, const std::string& close) {
    std::size_t start = bytes.find(open);
    if (start == std::string::npos)
        return;
    start += open.size();
    std::size_t end = bytes.find(close, start);
    if (end == std::string::npos)
        return;
    bytes.replace(start, end - start, "*");
}

// What the reader keeps and the writers must carry the same way: no XML
// declaration (so the source names no encoding), non-ASCII and escaped
// characters in an attribute, a carriage return by reference and white space
// in text, CDATA, a processing instruction, a comment, an empty element and
// a namespace of its own.
const char* const kAwkwardElement =
    "<ex:Note xmlns:ex=\"urn:example:note\" ex:who=\"Петров &amp; &quot;К&quot;&#9;&lt;x&gt;\" "
    "xml:lang=\"ru\">  текст &#13; дальше <![CDATA[ <raw> & ]]><?pi data?><!-- c --><Empty/>"
    "<ex:Inner xmlns=\"urn:example:default\" b=\"2\" a=\"1\">x</ex:Inner></ex:Note>";

struct StableCase {
    const char* sample;
    const char* saveAs;
    const char* workFiles;               // belt-hash of the six working files, in their order
    const char* output;                  // belt-hash of the signed file with the key's parts masked
    const char* insertBefore = nullptr;  // put kAwkwardElement before the last such tag
};

const StableCase kStableCases[] = {
    {"goods-declaration-r055.xml", "DT_0153.xml",
     "8182B1D4E1F1470AC06740C8434738530589304115BBFFCCD7C7B62E850CB73F",
     "1B296FE58EFBD1C48038AE87FED979E79E4AC3E8977B8E6BDF7832BD540AF35F"},
    {"goods-declaration-r055-cp1251.xml", "DT_0154.xml",
     "8182B1D4E1F1470AC06740C8434738530589304115BBFFCCD7C7B62E850CB73F",
     "1B296FE58EFBD1C48038AE87FED979E79E4AC3E8977B8E6BDF7832BD540AF35F"},
    {"statistical-declaration.xml", "SD_0088.xml",
     "8D6C49A26EDBBA19804B3F41A6FEDE478D308FC95A9BCDCCF99894174A8223ED",
     "65C5274B550E01B8585AAB0F4298C1153665FF31690DE80AE4296660F5052441"},
    {"customs-value-declaration-r038-form1.xml", "DTC1.xml",
     "CB97AA44D6749436ACD86AA2D15EA60DFECEE81D7FBA99BEF6A964D9C9A3F78E",
     "857FCB684CD994DEBA868E850D83A40DBAAB8F77E492527B314FBFD1689DC223"},
    {"goods-declaration-correction-r037.xml", "KDT_2.xml",
     "8FC4FE927C38F79641E8EAE24BF6B45FF4F31C169C68BC46325FBCEE39BB10D4",
     "23954BF09F94D1F789C561EA229E8A94D82E55FA158EE8BFE7273663D1C68EC3"},
    {"transit-declaration-r048.xml", "TD_2.xml",
     "6BAA3E80F23779FE00E8E148D3787B627391688020432809CEF9886DB098FDF2",
     "15309DACFE2FABB5D210F9BFE43A409B63DF4AFE827CC5B2BAB89963A94B536B"},
    {"preliminary-information-auto.xml", "PI_123.xml",
     "FAAE40927E320E6CCFDC02DD41E06553431D73D3D684FDE17069DA017A8CAC75",
     "3EAC7BCAA52B2277CB16AD91B9431CFD45B8543721AEA72CA164B1C2610B9E81"},
    {"guarantee-certificate.xml", "guarantee-certificate.xml",
     "BAA677703D55D297883CB5FDA6873EF9E5DB01AA218EEE08F7EFA6C948C68726",
     "EC6FEC0F28181771935A398132BCAE5386AB2EDF84C7D49668ABD282F6055ACC"},
    {"release-application-r031.xml", "ZVT_0457.xml",
     "FC00EDB2CADBA77A924CEFD942EDA952CD8C5EFDB77F61F3938B5AD57BB381BB",
     "C0C792F75DBA9A19EF691501B837BE557128515BCAD8266C9B3A46557C388487"},
    {"5020DC4A-26E8-4EE4-BE13-FE0ED6F636D4_RV.xml", "5020DC4A-26E8-4EE4-BE13-FE0ED6F636D4_RV.xml",
     "68A88572C7978430B98AA1A355E507BC1E3A7DAFFD812B55B252801DB5F0155F",
     "9F749325F906C5B7F07800B4B372B899941A7C1BE839CEF06959FAAE67CDB03B"},
    {"epd-archive-request.xml", "EPD_1.xml",
     "53199581A569055DAF93621EE4045F0A4A781FECBDED9EFF2E21BB86524B704C",
     "768A8886520090BF1225B1C30F13B51B91DA6E0400EBCDF292F6FA85C8C7D8E1"},
    {"report-by-warehouse.xml", "report_112.xml",
     "9DB3CA57E1852420E611524B4891726912A0C2DABF6361737BECB9290AC1D414",
     "0ED7E041D44B2E6B07D5B36C210FF8FEDE0B89F5D140EE4DD931694861B4D108"},
    {"goods-declaration-r055.xml", "DT_0155.xml",
     "2690C88FF7C5830F616A4F75D096B45973A74206D2B91A5BC623AD313B089C02",
     "C2ACF79B9108AFCD9C4E36AD4E00AA36B9C4A43F51DFFE24C20D6B3C5B050F43", "</gd:GoodsDeclaration>"},
    {"guarantee-certificate.xml", "guarantee-certificate.xml",
     "BF5B397CA2460E2D8CE3DCBBEB0C8003682C8C1A5FD17AF13A43DFAE08BC149E",
     "D1E9CEEF1B078A7EB0F6C8E580AE772A8DFD8723B892C9627257D080E048ADCD", "</gc:DeclarantInfo>"},
};

class StableOutput : public ::testing::TestWithParam<StableCase> {};

TEST_P(StableOutput, WorkingFilesAndSignedFileAreUnchanged) {
    const StableCase& kase = GetParam();
    SigningFixture fixture;
    fixture.settings.debugCanon = true;  // keep the working files
    fixture.settings.structureControl = false;
    fs::path source = fixture.sample(kase.sample, kase.saveAs);
    if (kase.insertBefore != nullptr) {
        std::string bytes = testing::readFileBytes(source);
        bytes.erase(0, bytes.find("?>") + 2);
        bytes.insert(bytes.rfind(kase.insertBefore), kAwkwardElement);
        fixture.work.write(kase.saveAs, bytes);
    }
    auto output = signature::runSigning(source.string(), fixture.settings, fixture.environment());
    ASSERT_TRUE(output) << ::testing::PrintToString(fixture.prompts.messageTexts());

    const std::string prefix = "Рабочие файлы подписи: ";
    auto line = std::find_if(fixture.protocol.begin(), fixture.protocol.end(),
                             [&](auto& text) { return text.rfind(prefix, 0) == 0; });
    ASSERT_NE(line, fixture.protocol.end());
    const fs::path work = line->substr(prefix.size());
    crypto::BeltHash files;
    for (const char* name : {signature::kDeclarantFile, signature::kDeclarantCanonicalFile,
                             signature::kObjectFile, signature::kObjectCanonicalFile,
                             signature::kSignedInfoFile, signature::kSignedInfoCanonicalFile}) {
        std::string bytes = testing::readFileBytes(work / name);
        std::string header = std::string(name) + ":" + std::to_string(bytes.size()) + "\n";
        files.update(asBytes(header));
        files.update(asBytes(bytes));
    }
    fs::remove_all(work);

    std::string bytes = testing::readFileBytes(*output);
    mask(bytes, "<SignatureValue>", "</SignatureValue>");
    mask(bytes, "<KeyInfo>", "</KeyInfo>");
    const auto filesDigest = files.finish();
    const auto outputDigest = crypto::BeltHash::digest(asBytes(bytes));
    EXPECT_EQ(toHex(ByteView(filesDigest.data(), filesDigest.size())), kase.workFiles);
    EXPECT_EQ(toHex(ByteView(outputDigest.data(), outputDigest.size())), kase.output);
}

INSTANTIATE_TEST_SUITE_P(Samples, StableOutput, ::testing::ValuesIn(kStableCases),
                         [](const ::testing::TestParamInfo<StableCase>& param) {
                             std::string name =
                                 std::to_string(param.index) + "_" + param.param.saveAs;
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) {
                                     return !std::isalnum(static_cast<unsigned char>(c));
                                 },
                                 '_');
                             return name;
                         });

}  // namespace
}  // namespace kordon
