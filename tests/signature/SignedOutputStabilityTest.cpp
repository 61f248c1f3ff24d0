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
    // Only the first match is masked, and the bytes stay untouched when either marker is not
    // found. The markers themselves remain, so a change in the tags still alters the hash.
    std::size_t start = bytes.find(open);
    if (start == std::string::npos)
        return;
    start += open.size();
    // The search for the end starts behind the opening marker, which allows the same string to
    // serve as both markers, as maskedDigest does for KeyInfo.
    std::size_t end = bytes.find(close, start);
    if (end == std::string::npos)
        return;
    // One character stands in for the whole value, so its length is masked along with its text.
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

// One run of the signer: the sample, the name it is saved under, an optional change to it and the
// two hashes expected. An intended change of the output means recording both hashes again.
struct StableCase {
    const char* sample;
    const char* saveAs;
    const char* workFiles;               // belt-hash of the six working files, in their order
    const char* output;                  // belt-hash of the signed file with the key's parts masked
    // When this is null the sample is signed as it stands and the number of copies has no effect.
    const char* insertBefore = nullptr;  // put kAwkwardElement before the last such tag
    int copies = 1;                      // that many times (a document of megabytes)
};

// The first two rows expect the same pair of hashes, so the UTF-8 and the cp1251 sample must lead
// to identical working files and masked output. The last four rows insert the awkward element,
// first once and then 400 times, into the same two kinds of document.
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
    {"goods-declaration-r055.xml", "DT_0156.xml",
     "4D78EDD426DAD28B794E90D0EBC2154F898A9FDC2B72AF9597DA2ADC018DDA84",
     "9BC8E856B5A76BFADCB8E89BE82856132299B03F1FEEBAFD1E0CB8DDAD4A7A78", "</gd:GoodsDeclaration>",
     400},
    {"guarantee-certificate.xml", "guarantee-certificate.xml",
     "2F78CC9562FE38AB74DDB9F24D9AA3C14047AD77B64B71B3B6283D1A46549A78",
     "E3D43709EDA6759797022FDE77827E2CEA62315291D43E272C2D8F25FAA18362", "</gc:DeclarantInfo>",
     400},
};

class StableOutput : public ::testing::TestWithParam<StableCase> {};

// Signs the source twice, first with the working files kept and then without them. Both signed
// files must match the one recorded hash, so keeping the files may not influence the result.
TEST_P(StableOutput, WorkingFilesAndSignedFileAreUnchanged) {
    const StableCase& kase = GetParam();
    SigningFixture fixture;
    fixture.settings.debugCanon = true;  // keep the working files
    fixture.settings.structureControl = false;
    fs::path source = fixture.sample(kase.sample, kase.saveAs);
    if (kase.insertBefore != nullptr) {
        std::string bytes = testing::readFileBytes(source);
        // Removes everything up to the end of the XML declaration, so the sample must begin with
        // one. The 2 is the length of the closing mark itself.
        bytes.erase(0, bytes.find("?>") + 2);
        std::string inserted;
        for (int i = 0; i < kase.copies; ++i)
            inserted += kAwkwardElement;
        // The last occurrence of the closing tag is used, so the inserted elements become the last
        // children of that element. The tag must occur in the sample.
        bytes.insert(bytes.rfind(kase.insertBefore), inserted);
        // Written under the name the sample was saved as, so the source path now leads to the
        // changed document.
        fixture.work.write(kase.saveAs, bytes);
    }
    auto output = signature::runSigning(source.string(), fixture.settings, fixture.environment());
    ASSERT_TRUE(output) << ::testing::PrintToString(fixture.prompts.messageTexts());

    // The folder of the working files is learned from the protocol: the first line with this
    // prefix is taken and the rest of it is the path. Changing that wording in the signer breaks
    // this lookup.
    const std::string prefix = "Рабочие файлы подписи: ";
    auto line = std::find_if(fixture.protocol.begin(), fixture.protocol.end(),
                             [&](auto& text) { return text.rfind(prefix, 0) == 0; });
    ASSERT_NE(line, fixture.protocol.end());
    const fs::path work = line->substr(prefix.size());
    crypto::BeltHash files;
    // All six files go into one hash, so their order here is part of the recorded value. Each
    // fragment is followed by its canonical form.
    for (const char* name : {signature::kDeclarantFile, signature::kDeclarantCanonicalFile,
                             signature::kObjectFile, signature::kObjectCanonicalFile,
                             signature::kSignedInfoFile, signature::kSignedInfoCanonicalFile}) {
        std::string bytes = testing::readFileBytes(work / name);
        // A header of name, size and line feed, such as \"name:1024\" for a file of 1024 bytes,
        // marks where each file begins. Without it, bytes moved from the end of one file to the
        // start of the next would leave the hash unchanged.
        std::string header = std::string(name) + ":" + std::to_string(bytes.size()) + "\n";
        files.update(asBytes(header));
        files.update(asBytes(bytes));
    }
    // The signer was told to keep these files, so the test removes them itself once they are
    // hashed.
    fs::remove_all(work);

    std::string bytes = testing::readFileBytes(*output);
    // The markers are whole tags without prefix or attributes. If the signer wrote them
    // differently, nothing would be masked and the comparison would fail.
    mask(bytes, "<SignatureValue>", "</SignatureValue>");
    mask(bytes, "<KeyInfo>", "</KeyInfo>");
    const auto filesDigest = files.finish();
    const auto outputDigest = crypto::BeltHash::digest(asBytes(bytes));
    EXPECT_EQ(toHex(ByteView(filesDigest.data(), filesDigest.size())), kase.workFiles);
    EXPECT_EQ(toHex(ByteView(outputDigest.data(), outputDigest.size())), kase.output);

    // The same signed file when the working files are not kept.
    fs::remove(*output);
    // This is the only setting that differs between the two runs. The first output is already
    // deleted, so the bytes read next can only come from the second run.
    fixture.settings.debugCanon = false;
    output = signature::runSigning(source.string(), fixture.settings, fixture.environment());
    ASSERT_TRUE(output) << ::testing::PrintToString(fixture.prompts.messageTexts());
    bytes = testing::readFileBytes(*output);
    // The independent check must see the file before masking, since it needs the real signature
    // value and key information.
    EXPECT_EQ(testing::independentCheck(bytes), "");
    mask(bytes, "<SignatureValue>", "</SignatureValue>");
    mask(bytes, "<KeyInfo>", "</KeyInfo>");
    const auto unkeptDigest = crypto::BeltHash::digest(asBytes(bytes));
    EXPECT_EQ(toHex(ByteView(unkeptDigest.data(), unkeptDigest.size())), kase.output);
}

// GoogleTest requires unique names made of letters, digits and underscores. The index keeps them
// unique, as guarantee-certificate.xml is the saved name in several rows.
INSTANTIATE_TEST_SUITE_P(Samples, StableOutput, ::testing::ValuesIn(kStableCases),
                         [](const ::testing::TestParamInfo<StableCase>& param) {
                             std::string name =
                                 std::to_string(param.index) + "_" + param.param.saveAs;
                             // Replaces each character that is not allowed in a test name, so
                             // \"0_DT_0153.xml\" becomes \"0_DT_0153_xml\".
                             std::replace_if(
                                 name.begin(), name.end(),
                                 [](char c) {
                                     // The cast matters because std::isalnum is undefined for
                                     // negative values, which a plain char can hold.
                                     return !std::isalnum(static_cast<unsigned char>(c));
                                 },
                                 '_');
                             return name;
                         });

// The signed file of every sample document, in both XML modes, without the
// working files kept (the run as a user makes it): its belt-hash with the
// parts that depend on the test key masked, and in the STBCrypt mode, whose
// component reads the clock itself, the signing time and the digest over it
// masked too. An empty value: the run refuses the sample.
struct SignedBytesCase {
    const char* sample;
    const char* norim;
    const char* stbCrypt;
};

// The rows stand in the sorted order of their file names, and the test below compares them in that
// order, so a new sample must be entered at its sorted place. In the rows with empty values both
// modes refuse the sample.
const SignedBytesCase kSignedBytesCases[] = {
    {"5020DC4A-26E8-4EE4-BE13-FE0ED6F636D4_RV.xml",
     "5F5996581BCB817CE3BFA5C5A8227B55BC9AE098E0DB1CD1CD97DCF8ACB95D68",
     "1300AC16476D03E2D06263A9FD03B05A30C156A0BEEAB9A48F11C7A244EB1F06"},
    {"customs-notice-r030.xml", "", ""},
    {"customs-value-declaration-r038-form1.xml",
     "10C9A7DC3D5EA1AEFCC892FC7AC35A1CFEA20302831B1D7B8BB43F2B638931CD",
     "91104D537259F8E6DF2E36A6DBD60DEA890F2C57E95597B744751F06DCD5C736"},
    {"customs-value-declaration-r038-form2.xml",
     "5C84673E0BABD16DFB26B5A4C914137DA544F61EC90A166F6F79A4CC7C0AF7DE",
     "A3F8EB6AB3CD4B559FE2A8630F4AC1CAA5A85E73E7E1E6C62968E81D7297CEB1"},
    {"epd-archive-request.xml", "D4DA6C1572CD643A32066918630B0F766468C4B143C962979CFEAD8AE79A686C",
     "61EF79B0170CCDDD5094EBD4A9C47456A6CAA45922F61E8CE02A9AD199E2C595"},
    {"epd-archive-requirement.xml",
     "F72B4613777B8CF2E90F8A47555237C7C9946BE7EFC4DA9E52568F45A59B354D",
     "317AAFD6A2F7BCDB50CD71D4B6E55D31DFD2BC42498FF8F87C5B50AAF180A9A0"},
    {"goods-declaration-correction-r037.xml",
     "F14C5A65645EEE241318F604613C9B5E7F26BD80A51124B5B272DC57B5984BB3",
     "2D4797AFA7725F30127DE0B78146E702007E884E54EAA0FBF0C6DC75BDA01943"},
    {"goods-declaration-correction-r055.xml",
     "D207AD46E745F8727F7591A5D9D6F66145F9FAF40539EB70656C8C4BF3EC6854",
     "319A1BFF0A5F99097A99D4671A6A0AC13CA335D07AA2ABB0DFC71123C39442E0"},
    {"goods-declaration-r055-cp1251.xml",
     "91441875B7C73264A18C75D7307716CB6CF9E514099B5A4F2E522730BC1102C4",
     "149E86CBA200B7BD48C896350403C12E99278F62FEBC9C4FD8889F5C696CE3DA"},
    {"goods-declaration-r055.xml",
     "12690F021228E884CCD7A8BF4FF90AD81DDAD1F5934A4D3EF7B1739D9C284459",
     "32CAD738F0AB708257313124CB0D82F43387E69FF46EBF6D18AAE9FB63FE6FCB"},
    {"guarantee-certificate.xml",
     "9D4F3F7166CE43A400E2048320FF07EAF235D4DA0BEB7B40EDBD6BD83972B49F",
     "834AEB550BF470E112784494EE587B6F22A960A851B7FB5B7FDC6B320B657E8C"},
    {"kind-cvd-form3-with-guarantee-certificate.xml", "", ""},
    {"kind-stat-inside-goods-declaration.xml",
     "8F8A2180D9F8E865442509B15C6E10686C28DD99DB148804CF4F2F675FBF1CC0",
     "231E018C2387020C9DC904CE9A8FA1FF278B918574CB9CC59A6702DBF4129E40"},
    {"kind-two-edoccodes-last-decides.xml", "", ""},
    {"preliminary-information-auto.xml",
     "C5740C61032D4AF5F34A202EBA030472BFB8CE61CB9F98C3A0AFC4BC52F251C8",
     "05761DB89473FACA7FA1030BD693BF6AF2AE8FDD8757BEBC7916ACDBDA6579C5"},
    {"release-application-r031.xml",
     "2DC395204FCC2C071E7357A7BFE2D894239EA4A55F8A9DE4825170F5C30EB092",
     "CE1E6E744D75071F76B565239CF5B0A13C2C508FD16A2DA20BEDDC97445BDA93"},
    {"report-by-warehouse.xml", "90366E5EBD7BE661CA5966A3565ADC9176DFDEF3501D8B1DD8F39EC9DF841FC7",
     "436E95BB413008745C096B1BC96D8686DF73A76882728BC29EE773A862C4AFEC"},
    {"statistical-declaration.xml",
     "69339021422C71C845DD6AC49B7EDFADB29A7D112D34C5F1A6291A1981463BD4",
     "984F129010B05ED40E604DC77D9C42E60FF950CFFD1B707C96D4354F77206E0A"},
    {"transit-declaration-r048.xml",
     "30C7E1DEB399A61D0DAD2892E092B8923BC7E082A17A9865F1F8A6FE4E5A7E43",
     "F6205483B8D574DC1FE5857C99FF6DD667C66FD94900466885B7AC01D9747C80"},
};

// The text of the element that follows `after` (its first "<tag>" .. "</")
// replaced by "*".
void maskAfter(std::string& bytes, const std::string& after, const std::string& tag) {
    // Works in three steps, each starting where the last one ended: the anchor text, the end of
    // the opening tag, then the next closing tag. If one is not found, the bytes stay as they are.
    std::size_t at = bytes.find(after);
    if (at == std::string::npos)
        return;
    // The tag is searched without its opening bracket, so a namespace prefix before the name does
    // not matter.
    at = bytes.find(tag + ">", at);
    if (at == std::string::npos)
        return;
    at += tag.size() + 1;
    std::size_t end = bytes.find("</", at);
    if (end != std::string::npos)
        bytes.replace(at, end - at, "*");
}

// Takes the bytes by value, so the masking leaves the caller's copy whole.
std::string maskedDigest(std::string bytes, settings::SigningMode mode) {
    mask(bytes, "SignatureValue>", "</");
    // With one string as both markers, the masked stretch runs up to the name in the closing tag
    // and takes in its \"</\" and any prefix. \"<KeyInfo>abc</KeyInfo>\" becomes
    // \"<KeyInfo>*KeyInfo>\", which is no longer XML but is only hashed.
    mask(bytes, "KeyInfo>", "KeyInfo>");
    if (mode == settings::SigningMode::STBCrypt) {
        // The marker has no closing bracket, so the rest of the opening tag is masked together
        // with the time.
        mask(bytes, "SigningTime", "</");
        // The digest wanted is the one in the reference whose URI starts with #TSID-. The digests
        // of other references stay in the hash, so a change in what they cover still shows.
        maskAfter(bytes, "URI=\"#TSID-", "DigestValue");
    }
    const auto digest = crypto::BeltHash::digest(asBytes(bytes));
    return toHex(ByteView(digest.data(), digest.size()));
}

TEST(SignedBytes, TheTableNamesEverySampleDocument) {
    std::vector<std::string> samples;
    // The directory is listed in no defined order, hence the sort before the comparison. Files
    // with another extension are passed over.
    for (const auto& entry : fs::directory_iterator(testing::testDataDir() / "documents")) {
        if (entry.path().extension() == ".xml")
            samples.push_back(entry.path().filename().string());
    }
    std::sort(samples.begin(), samples.end());
    std::vector<std::string> named;
    for (const SignedBytesCase& kase : kSignedBytesCases)
        named.push_back(kase.sample);
    // Comparing the whole lists catches a sample without a row, a row without a sample, a name
    // entered twice and a row out of order.
    EXPECT_EQ(named, samples);
}

TEST(SignedBytes, EverySampleIsSignedToTheSameBytesInBothModes) {
    for (const SignedBytesCase& kase : kSignedBytesCases) {
        for (settings::SigningMode mode :
             {settings::SigningMode::Norim, settings::SigningMode::STBCrypt}) {
            const bool norim = mode == settings::SigningMode::Norim;
            SCOPED_TRACE(std::string(kase.sample) + (norim ? " Norim" : " STBCrypt"));
            // Each sample and mode gets its own fixture, so no output, prompt or setting carries
            // over from the run before.
            SigningFixture fixture;
            fixture.settings.mode = mode;
            fixture.settings.structureControl = false;
            fs::path source = fixture.sample(kase.sample, kase.sample);
            auto output =
                signature::runSigning(source.string(), fixture.settings, fixture.environment());
            const std::string expected = norim ? kase.norim : kase.stbCrypt;
            // A refusal is right only where the table holds an empty value; otherwise the user's
            // messages are printed to show why. In the other direction, a signed file for an empty
            // value fails below, because a digest in hex is never empty.
            if (!output) {
                EXPECT_EQ(expected, "") << ::testing::PrintToString(fixture.prompts.messageTexts());
                continue;
            }
            const std::string bytes = testing::readFileBytes(*output);
            // Checked on the unmasked bytes. The hash shows that the file is the same as before,
            // and this check shows that its signature holds, which the masked hash cannot tell.
            EXPECT_EQ(testing::independentCheck(bytes), "");
            EXPECT_EQ(maskedDigest(bytes, mode), expected);
        }
    }
}

}  // namespace
}  // namespace kordon
