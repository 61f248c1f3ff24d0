#include "SigningTestFixture.h"

#include <libxml/c14n.h>
#include <libxml/xpath.h>

#include <algorithm>

#include "base/Base64.h"
#include "crypto/Belt.h"
#include "crypto/Bign.h"
#include "crypto/X509Certificate.h"

namespace kordon::testing {

namespace fs = std::filesystem;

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
    static TestSigner signer;
    return signer;
}

SigningFixture::SigningFixture(const std::string& executableName, bool providerAsks)
    : install(executableName), provider(TestSigner::shared().root.path(), [providerAsks] {
          return providerAsks ? std::nullopt : std::optional<std::string>(kContainerPassword);
      }) {
    SystemClock systemClock;
    certificates::CertificateEnvironment certificates{provider, prompts, systemClock, nullptr};
    settings::SettingsForm form;
    form.serialNumber = TestSigner::shared().issued.serialText;
    if (!certificates::loadSigningCertificate(certificates, form, certificate))
        throw std::runtime_error("the test certificate does not load");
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
        .xsdFolder = sharedDir() / "xsd" / "XSD",
        .cmsMode = nullptr,
    });
    // The component opens the container itself; the password comes from the environment.
    setenv("KORDON_PIN", kContainerPassword, 1);
}

fs::path SigningFixture::sample(const std::string& sampleFile, const std::string& name) const {
    return work.write(name, readFileBytes(sharedDir() / "testdata" / "documents" / sampleFile));
}

Doc parseSigned(const std::string& bytes) {
    return Doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "signed.xml", nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
}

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
            walk(node->children);
        }
    };
    walk(xmlDocGetRootElement(doc));
    return found;
}

std::string textOf(const xmlNode* node) {
    xmlChar* text = xmlNodeGetContent(node);
    std::string result = text != nullptr ? reinterpret_cast<const char*>(text) : "";
    xmlFree(text);
    return result;
}

std::string attributeOf(const xmlNode* node, const char* name) {
    xmlChar* value = xmlGetProp(node, reinterpret_cast<const xmlChar*>(name));
    std::string result = value != nullptr ? reinterpret_cast<const char*>(value) : "";
    xmlFree(value);
    return result;
}

std::string standardCanonical(xmlDoc* doc, const std::string& xpathElement) {
    std::string expression =
        "(//. | //@* | //namespace::*)[ancestor-or-self::" + xpathElement + "]";
    xmlXPathContextPtr context = xmlXPathNewContext(doc);
    xmlXPathObjectPtr selected =
        xmlXPathEvalExpression(reinterpret_cast<const xmlChar*>(expression.c_str()), context);
    std::string result;
    xmlChar* out = nullptr;
    if (selected != nullptr) {
        int size = xmlC14NDocDumpMemory(doc, selected->nodesetval, XML_C14N_1_0, nullptr, 0, &out);
        if (size >= 0 && out != nullptr)
            result.assign(reinterpret_cast<const char*>(out), static_cast<std::size_t>(size));
        xmlFree(out);
        xmlXPathFreeObject(selected);
    }
    xmlXPathFreeContext(context);
    return result;
}

std::string independentCheck(const std::string& signedBytes) try {
    Doc doc = parseSigned(signedBytes);
    if (!doc)
        return "not well-formed";
    auto references = elementsNamed(doc.get(), "Reference");
    if (references.size() != 2)
        return "expected two references";
    for (xmlNode* reference : references) {
        std::string id = attributeOf(reference, "URI").substr(1);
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
    std::string signedInfo = standardCanonical(doc.get(), "*[local-name()='SignedInfo']");
    auto certificate = crypto::Certificate::fromDer(
        decodeBase64(textOf(elementsNamed(doc.get(), "X509Certificate").at(0))));
    crypto::BignPublicKey key{};
    std::copy(certificate.publicKey().begin(), certificate.publicKey().end(), key.begin());
    Bytes signature = decodeBase64(textOf(elementsNamed(doc.get(), "SignatureValue").at(0)));
    crypto::BignSignature value{};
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
