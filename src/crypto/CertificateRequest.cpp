#include "crypto/CertificateRequest.h"

#include <algorithm>

#include "base/Base64.h"
#include "crypto/CertificateBuilder.h"
#include "crypto/Der.h"

namespace kordon::crypto {
namespace {

std::vector<std::string> wordsOf(std::string_view text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(std::move(word));
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(std::move(word));
    return words;
}

bool isEmailAddress(std::string_view text) {
    const std::size_t at = text.find('@');
    if (at == 0 || at == std::string_view::npos || at + 1 >= text.size() ||
        text.find('@', at + 1) != std::string_view::npos)
        return false;
    return std::all_of(text.begin(), text.end(), [](char c) {
        const auto code = static_cast<unsigned char>(c);
        return code > 0x20 && code < 0x7F;
    });
}

}  // namespace

std::vector<NameAttribute> declarantSubject(const DeclarantRequest& request) {
    const std::vector<std::string> words = wordsOf(request.fullName);
    if (words.size() < 2)
        throw CertificateRequestError("В имени «" + request.fullName +
                                      "» нужны фамилия и имя (и отчество, если есть).");
    if (request.taxNumber.size() != 9 ||
        !std::all_of(request.taxNumber.begin(), request.taxNumber.end(),
                     [](char c) { return c >= '0' && c <= '9'; }))
        throw CertificateRequestError("УНП «" + request.taxNumber + "» — не девять цифр.");
    if (!request.email.empty() && !isEmailAddress(request.email))
        throw CertificateRequestError("«" + request.email + "» — не адрес электронной почты.");

    std::string fullName = words[0];
    std::string given;
    for (std::size_t i = 1; i < words.size(); ++i) {
        given += (i > 1 ? " " : "") + words[i];
        fullName += " " + words[i];
    }
    std::vector<NameAttribute> subject = {{"2.5.4.3", fullName, 0},
                                          {"2.5.4.4", words[0], 1},
                                          {"2.5.4.42", given, 2},
                                          {"2.5.4.6", "BY", 3}};
    int index = 4;
    if (!request.organisation.empty())
        subject.push_back({"2.5.4.10", request.organisation, index++});
    if (!request.email.empty())
        subject.push_back({std::string(kEmailAddressOid), request.email, index++});
    return subject;
}

Bytes buildCertificationRequestInfo(const std::vector<NameAttribute>& subject,
                                    const BignPublicKey& publicKey,
                                    const std::vector<CertificateExtension>& extensions) {
    std::vector<Bytes> attributes;
    if (!extensions.empty()) {
        attributes.push_back(der::sequence(
            {der::oid(kExtensionRequestOid), der::set({encodeExtensions(extensions)})}));
    }
    return der::sequence({der::integer(0), encodeName(subject), bignSubjectPublicKeyInfo(publicKey),
                          der::tlv(der::contextTag(0), der::set(attributes))});
}

Bytes buildDeclarantRequest(const DeclarantRequest& request, const BignPrivateKey& key) {
    const std::vector<NameAttribute> subject = declarantSubject(request);
    const Bytes info = buildCertificationRequestInfo(subject, bignPublicKey(key),
                                                     {taxNumberExtension(request.taxNumber)});
    const BignSignature signature = bignSign(key, BeltHash::digest(info));
    return der::sequence({info, der::sequence({der::oid(kBignWithHbeltOid), der::null()}),
                          der::bitString(signature)});
}

std::string certificateRequestPem(ByteView der) {
    const std::string base64 = encodeBase64(der);
    std::string pem = "-----BEGIN CERTIFICATE REQUEST-----\n";
    for (std::size_t at = 0; at < base64.size(); at += 64)
        pem += base64.substr(at, 64) + "\n";
    pem += "-----END CERTIFICATE REQUEST-----\n";
    return pem;
}

}  // namespace kordon::crypto
