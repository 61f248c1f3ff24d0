#pragma once

// A provider root with the test authority and one signing certificate, the
// doubles of the windows, and readers of signed output that work the way the
// receiving side does (standard parse, Canonical XML 1.0 by XPath node set).

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "TestPki.h"
#include "base/InstallDir.h"
#include "certificates/CertificateSelection.h"
#include "crypto/SoftwareProvider.h"
#include "signature/SigningRun.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"

namespace kordon::testing {

inline constexpr const char* kContainerPassword = "1234";

// One provider root per test program: the authority and a certificate.
struct TestSigner {
    TemporaryFolder root;
    pki::IssuedCertificate issued;
    TestSigner();
    static TestSigner& shared();
};

// Everything a signing run needs, over the shared signer.
class SigningFixture {
public:
    // `providerAsks`: the provider has no password of its own and asks through
    // `prompts`, as it does for a user; otherwise it knows the test password.
    explicit SigningFixture(const std::string& executableName = "Kordon",
                            bool providerAsks = false);
    signature::SigningRunEnvironment& environment() { return *environment_; }
    ScriptedPrompts prompts;
    MemoryClipboard clipboard;
    ManualClock clock{std::chrono::system_clock::time_point{} + std::chrono::seconds(1720170187) +
                      std::chrono::milliseconds(5)};
    TemporaryInstallDir install;
    TemporaryFolder work;
    crypto::SoftwareProvider provider;
    certificates::SigningCertificate certificate;
    std::vector<std::string> protocol;
    signature::SigningRunSettings settings;

    // Copies a shared sample document into the work folder under `name`.
    std::filesystem::path sample(const std::string& sampleFile, const std::string& name) const;

private:
    std::unique_ptr<signature::SigningRunEnvironment> environment_;
};

struct DocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using Doc = std::unique_ptr<xmlDoc, DocFree>;

// Parses like the receiving side: white space kept, no network.
Doc parseSigned(const std::string& bytes);
// Elements by local name, in document order.
std::vector<xmlNode*> elementsNamed(xmlDoc* doc, const std::string& localName);
std::string textOf(const xmlNode* node);
std::string attributeOf(const xmlNode* node, const char* name);
// Canonical XML 1.0 of the node set (//. | //@* | //namespace::*) under the
// element selected by `xpathElement`.
std::string standardCanonical(xmlDoc* doc, const std::string& xpathElement);
// The independent check: every Reference digest and the signature value by
// the standard route. Empty when they hold, else what failed.
std::string independentCheck(const std::string& signedBytes);
// The same for a CMS signed-data message (DER), read by `openssl asn1parse`
// alone: the message digest attribute is the belt-hash of the content, and
// the signature is bign, under the key of the certificate the message
// carries, over the belt-hash of the signed attributes as a SET. Empty when
// they hold, else what failed. `content` receives the carried content.
std::string independentCmsCheck(const Bytes& der, std::string* content = nullptr);

std::filesystem::path signedXmlLibrary();

}  // namespace kordon::testing
