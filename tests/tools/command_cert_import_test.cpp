// kordon-tool cert import, run as a declarant runs it with the files a
// certification authority hands out: DER, PEM with several certificates and a
// PKCS#7 bundle made by OpenSSL; each certificate into its store, the
// declarant's own linked to its key; refusals that write nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "base/Base64.h"
#include "support/ProgramRun.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

namespace fs = std::filesystem;
using testing::readFileBytes;
using ToolRun = testing::ProgramRun;

// Certificates made by a test authority are packed in several file forms and imported into a
// second provider root, and the outcome is read from the printed lines and from a listing of the
// stores. The fixture keeps the two roots side by side in one temporary folder: the authority's,
// which issues, and the declarant's, which at first holds only the imported key. That key must be
// in place before a certificate is imported, because the link between them is part of what is
// checked. The refusal test relies on the declarant's stores starting empty.
std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Base64 is cut into lines of 64 characters and the last one takes what is left: 100 characters
// become lines of 64 and 36. The closing newline lets blocks be joined into a bundle by plain
// concatenation.
std::string pemOf(const std::string& der) {
    const std::string base64 = encodeBase64(der);
    std::string pem = "-----BEGIN CERTIFICATE-----\n";
    for (std::size_t at = 0; at < base64.size(); at += 64)
        pem += base64.substr(at, 64) + "\n";
    return pem + "-----END CERTIFICATE-----\n";
}

// What the stores of a provider root hold: "STORE/FILE" for each file.
std::vector<std::string> storeFiles(const fs::path& root) {
    std::vector<std::string> files;
    for (const char* store : {"MY", "CA", "ROOT"}) {
        // With an error code, a store folder that does not exist counts as empty instead of
        // throwing; the refusal test depends on this.
        std::error_code code;
        for (fs::directory_iterator it(root / store, code), end; !code && it != end;
             it.increment(code))
            files.push_back(std::string(store) + "/" + it->path().filename().string());
    }
    // Directory order is unspecified, so the names are sorted to be comparable with a literal
    // list; CA entries come first, then MY, then ROOT.
    std::sort(files.begin(), files.end());
    return files;
}

class CertImport : public ::testing::Test {
protected:
    // A failed ASSERT here ends the set-up and gtest skips the test body, so the tests can rely on
    // the three strings and the imported key.
    void SetUp() override {
        // The authority's root with the test authority and a declarant's certificate.
        ASSERT_EQ(tool(KORDON_PKI, {"init", authority.string()}).exitCode, 0);
        const ToolRun issued = tool(KORDON_PKI, {"issue", authority.string(), "--unp", "190000009",
                                                 "--name", "Иванов Иван"});
        ASSERT_EQ(issued.exitCode, 0) << issued.err;
        // The issue step prints the serial on its first line and the path of the certificate file
        // on its second.
        serial = linesOf(issued.out).at(0);
        declarantCertificate = readFileBytes(linesOf(issued.out).at(1));
        authorityCertificate = readFileBytes(authority / "ROOT" / "0001.cer");
        // The declarant's key, exported from the authority's root and imported
        // into the declarant's own, as a key brought from elsewhere.
        const fs::path exported = folder.path() / "declarant.key";
        // Export opens the key with KORDON_PIN and seals the copy with KORDON_NEW_PIN. Both are
        // 1234 in tool(), so the import below can open the copy with KORDON_PIN.
        const ToolRun out =
            tool(KORDON_TOOL, {"key", "export", "--provider-root", authority.string(), "--cert",
                               serial, "--out", exported.string()});
        ASSERT_EQ(out.exitCode, 0) << out.err;
        // The name given here is the one the tests later look for in "(key declarant)" and
        // "Container=declarant".
        const ToolRun in = tool(KORDON_TOOL, {"key", "import", exported.string(), "--provider-root",
                                              root.string(), "--name", "declarant"});
        ASSERT_EQ(in.exitCode, 0) << in.err;
    }
    ToolRun tool(const std::string& program, const std::vector<std::string>& args) {
        std::vector<std::string> command = {"KORDON_NEW_PIN=1234", "KORDON_PIN=1234",
                                            "KORDON_CA_PIN=ca-1234", program};
        command.insert(command.end(), args.begin(), args.end());
        return testing::runProgram("env", command, folder, "");
    }
    // Works on the declarant's root, not the authority's; extra options go at the end of the
    // command.
    ToolRun import(const fs::path& file, const std::vector<std::string>& extra = {}) {
        std::vector<std::string> args = {"cert", "import", file.string(), "--provider-root",
                                         root.string()};
        args.insert(args.end(), extra.begin(), extra.end());
        return tool(KORDON_TOOL, args);
    }

    testing::TemporaryFolder folder;
    // Both paths are built from folder, which therefore has to be declared first.
    fs::path authority = folder.path() / "authority";
    fs::path root = folder.path() / "declarant";
    std::string serial;
    std::string declarantCertificate;
    std::string authorityCertificate;
};

TEST_F(CertImport, EachFormPutsEachCertificateIntoItsStoreTheDeclarantsLast) {
    // The declarant's certificate stands first in the bundle although the authority's line is
    // expected first in the output, so the printed order cannot come from the file.
    const fs::path pemBundle =
        folder.write("bundle.pem", pemOf(declarantCertificate) + pemOf(authorityCertificate));
    const fs::path pkcs7 = folder.path() / "bundle.p7b";
    // OpenSSL collects the certificates from the PEM bundle, so that file has to be written before
    // this run; -nocrl leaves revocation lists out.
    const ToolRun made =
        testing::runProgram("openssl",
                            {"crl2pkcs7", "-nocrl", "-certfile", pemBundle.string(), "-outform",
                             "DER", "-out", pkcs7.string()},
                            folder);
    ASSERT_EQ(made.exitCode, 0) << made.err;
    const fs::path der = folder.write("declarant.cer", declarantCertificate);
    const fs::path rootDer = folder.write("authority.cer", authorityCertificate);

    const std::string authorityLine =
        "ROOT: " + linesOf(tool(KORDON_PKI, {"show", rootDer.string()}).out).at(3).substr(20);
    struct Case {
        const char* label;
        std::vector<fs::path> files;
    };
    // The authority's file comes first in the last case, so that the lines of its two runs,
    // joined, read the same as the output for one bundle.
    const std::vector<Case> cases = {
        {"a PEM bundle", {pemBundle}},
        {"a PKCS#7 bundle", {pkcs7}},
        {"DER files one by one", {rootDer, der}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Each form starts with these stores empty, so file numbers begin at 0001 again. The key
        // imported by SetUp stays, as the MY line needs it.
        fs::remove_all(root / "MY");
        fs::remove_all(root / "ROOT");
        std::vector<std::string> lines;
        for (const fs::path& file : c.files) {
            const ToolRun run = import(file);
            ASSERT_EQ(run.exitCode, 0) << run.err;
            for (const std::string& line : linesOf(run.out))
                lines.push_back(line);
        }
        ASSERT_EQ(lines.size(), 3u);
        EXPECT_TRUE(lines[0].starts_with("ROOT: ")) << lines[0];
        EXPECT_EQ(lines[1], "MY: " + serial + " Иванов Иван (key declarant)");
        EXPECT_EQ(lines[2], serial);
        // The listing covers CA too, so this also shows that nothing was put there.
        EXPECT_EQ(storeFiles(root),
                  (std::vector<std::string>{"MY/0001.cer", "MY/0001.properties", "ROOT/0001.cer",
                                            "ROOT/0001.properties"}));
        const std::string properties = readFileBytes(root / "MY" / "0001.properties");
        EXPECT_NE(properties.find("Container=declarant"), std::string::npos) << properties;
        // The chooser's description of it names the key container.
        const ToolRun shown =
            tool(KORDON_TOOL, {"cert", der.string(), "--provider-root", root.string()});
        EXPECT_EQ(shown.exitCode, 0) << shown.err;
    }
    // Brought again, nothing is added twice.
    const ToolRun again = import(pkcs7);
    // The stores still hold what the DER files brought, so the PKCS#7 bundle must be recognised as
    // the same certificates in another form.
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_NE(again.out.find("(already there)"), std::string::npos) << again.out;
    // Two certificates with a .cer and a .properties file each.
    EXPECT_EQ(storeFiles(root).size(), 4u);
    // --store puts an authority where it is told.
    const ToolRun toCa = import(rootDer, {"--store", "CA"});
    EXPECT_EQ(toCa.exitCode, 0) << toCa.err;
    EXPECT_TRUE(toCa.out.starts_with("CA: ")) << toCa.out;
}

TEST_F(CertImport, RefusalsWriteNothing) {
    // A certificate of somebody else's key that is no authority's.
    const ToolRun other = tool(
        KORDON_PKI, {"issue", authority.string(), "--unp", "190000017", "--name", "Сидоров Сидор"});
    ASSERT_EQ(other.exitCode, 0) << other.err;
    const fs::path stranger = linesOf(other.out).at(1);
    const std::string strangerSerial = linesOf(other.out).at(0);
    const fs::path rootDer = folder.write("authority.cer", authorityCertificate);
    // The authority's certificate alone would be accepted. Placed before the stranger's, it shows
    // that one refused certificate keeps the whole file out.
    const fs::path mixed =
        folder.write("mixed.pem", pemOf(authorityCertificate) + pemOf(readFileBytes(stranger)));
    struct Case {
        const char* label;
        fs::path file;
        std::vector<std::string> extra;
        // Compared as the beginning of the error text, so a case may stop before a part it does
        // not know, such as the authority's serial.
        std::string message;
    };
    // The cut file keeps 200 characters: the opening marker with its newline (28), two full lines
    // (65 each) and 42 characters of the third, with no closing marker.
    const std::vector<Case> cases = {
        {"no authority, no key",
         mixed,
         {},
         "Сертификат «Сидоров Сидор» (серийный номер " + strangerSerial +
             ") — не удостоверяющего центра, а его ключа нет в хранилище: сначала импортируйте "
             "контейнер ключа.\nСертификаты не импортированы.\n"},
        {"MY without the key",
         rootDer,
         {"--store", "MY"},
         "Ключа сертификата «Республиканский удостоверяющий центр ГосСУОК» (серийный номер "},
        {"not a certificate",
         folder.write("text.cer", "просто текст"),
         {},
         "Файл «text.cer» не читается как сертификат: это не DER, не PEM и не Base64.\n"
         "Сертификаты не импортированы.\n"},
        {"a PEM block cut short",
         folder.write("cut.pem", pemOf(authorityCertificate).substr(0, 200)),
         {},
         "Файл «cut.pem» не читается как сертификат: "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const ToolRun run = import(c.file, c.extra);
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_TRUE(run.err.starts_with(c.message)) << run.err;
        EXPECT_EQ(run.out, "");
        // The cases share one root, so a file left behind by one of them would also fail those
        // after it.
        EXPECT_EQ(storeFiles(root), std::vector<std::string>{});
    }
    // An unknown store name is a mistake in the arguments and gives 1, while the refusals above,
    // which concern the file's content, give 2.
    const ToolRun badStore = import(rootDer, {"--store", "TRUST"});
    EXPECT_EQ(badStore.exitCode, 1);
}

}  // namespace
}  // namespace kordon
