/*
 * Issues one certificate per test program, prepares a signing run around it, and verifies what the
 * run produced by a second route. SigningFixture loads the certificate of the shared TestSigner
 * and hands its own prompts, clock and folders to the run's environment. Signed XML is then
 * checked through libxml2's parser, XPath and canonicalisation, and CMS messages through the
 * element offsets that `openssl asn1parse` lists. Both checks recompute the belt-hash values first
 * and verify the bign signature last, and both return an empty string on success or a text naming
 * the first failure.
 */
#include "SigningTestFixture.h"

#include <libxml/c14n.h>
#include <libxml/xpath.h>

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "base/Base64.h"
#include "crypto/Belt.h"
#include "crypto/Bign.h"
#include "crypto/X509Certificate.h"
#include "support/ProgramRun.h"

namespace kordon::testing {

namespace fs = std::filesystem;

// The authority is initialised before it issues. The password set here must stay the one that
// SigningFixture gives its provider and puts into KORDON_PIN, or the container will not open for
// them.
TestSigner::TestSigner() {
    pki::TestPki pki(root.path(), "authority");
    pki.init();
    pki::IssueRequest request;
    request.name = "Петров Пётр";
    request.taxNumber = "291456789";
    request.password = kContainerPassword;
    issued = pki.issue(request);
}

TestSigner& TestSigner::shared() {
    // Built on the first call and kept until the program ends, so the provider root outlives the
    // fixtures that tests create on their stacks.
    static TestSigner signer;
    return signer;
}

// With `providerAsks` the password callback yields nullopt, so the provider has to ask through its
// prompts. The flag is captured by value because the callback can be called after this parameter
// is gone.
SigningFixture::SigningFixture(const std::string& executableName, bool providerAsks)
    : install(executableName), provider(TestSigner::shared().root.path(), [providerAsks] {
          return providerAsks ? std::nullopt : std::optional<std::string>(kContainerPassword);
      }) {
    // The certificate is loaded against real time, while the signing run further down gets the
    // member `clock`, which stands still until a test moves it.
    SystemClock systemClock;
    certificates::CertificateEnvironment certificates{provider, prompts, systemClock, nullptr};
    settings::SettingsForm form;
    form.serialNumber = TestSigner::shared().issued.serialText;
    if (!certificates::loadSigningCertificate(certificates, form, certificate))
        throw std::runtime_error("the test certificate does not load");
    // Built last, once `certificate` has been filled in. The protocol callback captures `this`, so
    // the environment must not be used after the fixture is destroyed or from a fixture that has
    // moved.
    environment_.reset(new signature::SigningRunEnvironment{
        .prompts = prompts,
        .clipboard = clipboard,
        .clock = clock,
        .installDir = install.installDir(),
        .provider = provider,
        .certificate = certificate,
        .protocol = [this](const std::string& line) { protocol.push_back(line); },
        .providerRoot = TestSigner::shared().root.path(),
        .signedXmlLibrary = signedXmlLibrary(),
        .xsdFolder = schemaDir(),
        .localService = {},
    });
    // The component opens the container itself; the password comes from the environment.
    setenv("KORDON_PIN", kContainerPassword, 1);
}

// The test works on a copy, so a run that changes or replaces its input leaves the shared sample
// as it was.
fs::path SigningFixture::sample(const std::string& sampleFile, const std::string& name) const {
    return work.write(name, readFileBytes(testDataDir() / "documents" / sampleFile));
}

// No blank-stripping option is passed: white space between elements is part of the canonical form,
// and dropping it would change the digests. The error flags silence reports only; malformed input
// still comes back as a null Doc, which callers must test.
Doc parseSigned(const std::string& bytes) {
    return Doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "signed.xml", nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

// libxml2 keeps the prefix apart from `name`, so "Reference" also matches `ds:Reference`, in
// whatever namespace. The pointers belong to `doc` and are valid only as long as it is.
std::vector<xmlNode*> elementsNamed(xmlDoc* doc, const std::string& localName) {
    std::vector<xmlNode*> found;
    std::vector<xmlNode*> stack{xmlDocGetRootElement(doc)};
    // Depth first, document order.
    std::function<void(xmlNode*)> walk = [&](xmlNode* node) {
        for (; node != nullptr; node = node->next) {
            if (node->type != XML_ELEMENT_NODE)
                continue;
            if (localName == reinterpret_cast<const char*>(node->name))
                found.push_back(node);
            // The node was added before its children are walked, and its siblings follow later;
            // this gives document order. A childless element passes null, which ends the inner
            // loop at once.
            walk(node->children);
        }
    };
    walk(xmlDocGetRootElement(doc));
    return found;
}

std::string textOf(const xmlNode* node) {
    // libxml2 returns an allocated copy that the caller must free, hence the copy into a
    // std::string before xmlFree.
    xmlChar* text = xmlNodeGetContent(node);
    std::string result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return result;
}

// A missing attribute and an empty one both give an empty string.
std::string attributeOf(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string result = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return result;
}

std::string standardCanonical(xmlDoc* doc, const std::string& xpathElement) {
    // Canonicalisation writes only nodes in the set, so attributes and namespace nodes must be
    // selected beside the elements and text. For `*[local-name()='SignedInfo']` the filter reads
    // `[ancestor-or-self::*[local-name()='SignedInfo']]`, which keeps that element and everything
    // below it.
    std::string expression =
        "(//. | //@* | //namespace::*)[ancestor-or-self::" + xpathElement + "]";
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlXPathObjectPtr selected =
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context);
    std::string result;
    xmlChar* out = nullptr;
    if (selected != nullptr) {
        // Mode 1.0 is the inclusive form, so namespace declarations inherited from outside the
        // element are written on it. The 0 leaves comments out. A negative size means failure, and
        // the result stays empty.
        int size = xmlC14NDocDumpMemory(doc, selected->nodesetval, XML_C14N_1_0, nullptr, 0, &out);
        if (size >= 0 && out != nullptr)
            result.assign(reinterpret_cast<const char*>(out), static_cast<std::size_t>(size));
        xmlFree(out);
        xmlXPathFreeObject(selected);
    }
    xmlXPathFreeContext(context);
    return result;
}

// The function-level try turns exceptions into the returned text: a Reference without a URI makes
// substr(1) throw, and a missing X509Certificate or SignatureValue makes at(0) throw.
std::string independentCheck(const std::string& signedBytes) try {
    Doc doc = parseSigned(signedBytes);
    if (!doc)
        return "not well-formed";
    auto references = elementsNamed(doc.get(), "Reference");
    if (references.size() != 2)
        return "expected two references";
    for (xmlNode* reference : references) {
        // The URI is a same-document reference: "#doc1" becomes the id "doc1".
        std::string id = attributeOf(reference, "URI").substr(1);
        // Both spellings of the id attribute are accepted. The Transforms of the Reference are not
        // read; the same canonical form is applied to each one.
        std::string canonical =
            standardCanonical(doc.get(), "*[@ID='" + id + "' or @Id='" + id + "']");
        if (canonical.empty())
            return "nothing selected for " + id;
        auto digest = crypto::BeltHash::digest(asBytes(canonical));
        xmlNode* value = nullptr;
        for (xmlNode* child = reference->children; child != nullptr; child = child->next) {
            if (child->type == XML_ELEMENT_NODE &&
                std::string("DigestValue") == reinterpret_cast<const char*>(child->name))
                value = child;
        }
        if (value == nullptr || decodeBase64(textOf(value)) != Bytes(digest.begin(), digest.end()))
            return "digest of #" + id + " differs";
    }
    // SignedInfo is canonicalised in place within the document, so the namespaces it inherits are
    // included. It holds the digests checked above, which ties the referenced elements to the
    // signature.
    std::string signedInfo = standardCanonical(doc.get(), "*[local-name()='SignedInfo']");
    auto certificate = crypto::Certificate::fromDer(
        decodeBase64(textOf(elementsNamed(doc.get(), "X509Certificate").at(0))));
    crypto::BignPublicKey key{};
    std::copy(certificate.publicKey().begin(), certificate.publicKey().end(), key.begin());
    Bytes signature = decodeBase64(textOf(elementsNamed(doc.get(), "SignatureValue").at(0)));
    crypto::BignSignature value{};
    // The length is compared before the copy because `value` has a fixed size.
    if (signature.size() != value.size())
        return "signature length";
    std::copy(signature.begin(), signature.end(), value.begin());
    if (!crypto::bignVerify(key, crypto::BeltHash::digest(asBytes(signedInfo)), value))
        return "signature value does not verify";
    return {};
} catch (const std::exception& error) {
    return error.what();
}

fs::path signedXmlLibrary() {
    return KORDON_SIGNEDXML_LIBRARY;
}

}  // namespace kordon::testing

namespace kordon::testing {

namespace {

// One line of `openssl asn1parse`: "  15:d=1  hl=4 l=1219 cons: cont [ 0 ]".
struct ParsedElement {
    std::size_t offset = 0;
    int depth = 0;
    std::size_t header = 0;
    std::size_t length = 0;
    std::string type;
};

std::vector<ParsedElement> opensslElements(const std::string& listing) {
    std::vector<ParsedElement> elements;
    std::istringstream lines(listing);
    std::string line;
    while (std::getline(lines, line)) {
        ParsedElement e;
        char kind[8] = {};
        int consumed = 0;
        // For "15:d=1  hl=4 l=1219 cons: cont [ 0 ]" this reads 15, 1, 4, 1219 and "cons", which
        // makes five conversions; %n is not counted. Lines of another shape, such as one with
        // "l=inf", convert fewer and are skipped.
        if (std::sscanf(line.c_str(), " %zu:d=%d hl=%zu l=%zu %7[a-z]: %n", &e.offset, &e.depth,
                        &e.header, &e.length, kind, &consumed) < 5)
            continue;
        // The type is padded with blanks; a value follows after ":" (an octet
        // string's after "[HEX DUMP]").
        e.type = line.substr(static_cast<std::size_t>(consumed));
        // Cuts at the padding or the colon, whichever comes first: "OCTET STRING      [HEX
        // DUMP]:04" leaves "OCTET STRING". If neither occurs, both finds give npos and the whole
        // text stays.
        e.type = e.type.substr(0, std::min(e.type.find("  "), e.type.find(':')));
        while (!e.type.empty() && e.type.back() == ' ')
            e.type.pop_back();
        elements.push_back(e);
    }
    return elements;
}

// The caller must keep `from + length` within `der`. An element at offset 15 with header 4 and
// length 1219 has its content in bytes 19 to 1237.
Bytes slice(const Bytes& der, std::size_t from, std::size_t length) {
    return Bytes(der.begin() + static_cast<std::ptrdiff_t>(from),
                 der.begin() + static_cast<std::ptrdiff_t>(from + length));
}

}  // namespace

std::string independentCmsCheck(const Bytes& der, std::string* content) {
    TemporaryFolder folder;
    const fs::path file = folder.write("message.der", toString(der));
    ProgramRun run =
        runProgram("openssl", {"asn1parse", "-inform", "DER", "-in", file.string()}, folder);
    if (run.exitCode != 0)
        return "openssl asn1parse: " + run.err;
    std::vector<ParsedElement> elements = opensslElements(run.out);
    // ContentInfo (0) > [0] (1) > SignedData (2) > encapsulated content and
    // signer infos (3) > [0] or SignerInfo (4) > content, attributes, signature (5).
    const ParsedElement* eContent = nullptr;
    const ParsedElement* attributes = nullptr;
    const ParsedElement* signature = nullptr;
    const ParsedElement* certificate = nullptr;
    bool inCertificates = false;
    for (const ParsedElement& e : elements) {
        // Each element at depth 3 sets the flag anew, so it holds just while the children of the
        // certificates field are listed. The first SEQUENCE among them is taken as the
        // certificate.
        if (e.depth == 3)
            inCertificates = e.type == "cont [ 0 ]";
        if (inCertificates && e.depth == 4 && e.type == "SEQUENCE" && certificate == nullptr)
            certificate = &e;
        // Order tells the two octet strings at this depth apart: the content comes first, the
        // signature in the signer info later.
        if (e.depth == 5 && e.type == "OCTET STRING" && eContent == nullptr)
            eContent = &e;
        else if (e.depth == 5 && e.type == "cont [ 0 ]")
            attributes = &e;
        else if (e.depth == 5 && e.type == "OCTET STRING")
            signature = &e;
    }
    if (!eContent || !attributes || !signature || !certificate)
        return "the listing lacks content, signed attributes, signature or certificate";
    const Bytes data = slice(der, eContent->offset + eContent->header, eContent->length);
    if (content)
        *content = toString(data);
    const auto digest = crypto::BeltHash::digest(data);
    bool digestFound = false;
    for (const ParsedElement& e : elements) {
        // Looks strictly inside the signed attributes, at any depth. A belt-hash has 32 bytes, so
        // octet strings of other lengths are passed over.
        if (e.offset > attributes->offset &&
            e.offset < attributes->offset + attributes->header + attributes->length &&
            e.type == "OCTET STRING" && e.length == 32)
            digestFound =
                slice(der, e.offset + e.header, 32) == Bytes(digest.begin(), digest.end());
    }
    if (!digestFound)
        return "no message digest attribute with the content's belt-hash";
    Bytes signedAttributes =
        slice(der, attributes->offset, attributes->header + attributes->length);
    // The message carries the attributes under the implicit tag [0], but CMS signs their encoding
    // as a SET, tag 0x31. The slice includes the header for this reason; length and content bytes
    // are the same in both forms.
    signedAttributes[0] = 0x31;
    auto cert = crypto::Certificate::fromDer(
        slice(der, certificate->offset, certificate->header + certificate->length));
    crypto::BignPublicKey key{};
    if (cert.publicKey().size() != key.size())
        return "the certificate holds no bign key";
    std::copy(cert.publicKey().begin(), cert.publicKey().end(), key.begin());
    // Settled before slicing, since the next step takes a fixed 48 bytes.
    if (signature->length != 48)
        return "the signature is not 48 bytes";
    crypto::BignSignature value{};
    const Bytes signatureBytes = slice(der, signature->offset + signature->header, 48);
    std::copy(signatureBytes.begin(), signatureBytes.end(), value.begin());
    if (!crypto::bignVerify(key, crypto::BeltHash::digest(signedAttributes), value))
        return "the bign signature over the signed attributes does not hold";
    return {};
}

}  // namespace kordon::testing
