#pragma once

// The local signing service: a program on the user's own computer that signs
// on a loopback address and answers with a CMS signed-data structure (or a
// certificate) in Base64. Five operations, each a POST of a JSON body to the
// base URL followed by the operation's name.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Bytes.h"
#include "base/Prompts.h"

namespace kordon::transport {
class HttpTransport;
}

namespace kordon::signature {

enum class LocalServiceOperation { Sign, SignKta, SignKtaCmsAc, SignCmsAc, SignKtaCms };

// What the program knows about one operation.
struct LocalServiceOperationFacts {
    LocalServiceOperation operation;
    std::string_view name;         // "sign", "sign_kta", ...
    std::string_view description;  // as the program describes it
    bool attributeCertificate;     // the request carries "AC"
    bool isdetach;                 // the request ends with "isdetach"
    std::string_view answerField;  // "cms", "cok" or "sig"
    std::string_view extension;    // of the result file: ".sig" or ".cer"
};

const LocalServiceOperationFacts& localServiceOperation(LocalServiceOperation operation);
// The operation of a name, case-sensitive; nullopt for any other name.
std::optional<LocalServiceOperation> localServiceOperationNamed(std::string_view name);

// The request body with exactly the service's spacing: the values are Base64
// as the platform writes it (a CR LF after every 64 characters and at the
// end), the line breaks kept inside the JSON strings.
std::string localServiceRequestBody(LocalServiceOperation operation, ByteView data,
                                    ByteView attributeCertificate = {});

// The files of one request beside the signed content "<name>.sgn.xml":
// the result ("<name>.sgn.sig" or ".cer"), the request ("<name>.sgn_request.txt")
// and the leftover "<name>.sgn_sign.txt".
std::filesystem::path localServiceResultFile(const std::filesystem::path& signedContent,
                                             LocalServiceOperation operation);
std::filesystem::path localServiceRequestFile(const std::filesystem::path& signedContent);
std::filesystem::path localServiceLeftoverFile(const std::filesystem::path& signedContent);

// How one call went: the HTTP status and the raw answer for the error text,
// and the result file when the service answered 200 with the operation's field.
struct LocalServiceCall {
    int status = 0;
    std::string answer;
    std::optional<std::filesystem::path> result;
    // Why a signed message the service answered with was not kept (see
    // checkServiceAnswer); empty when it was, or when there was none.
    std::string refusal;
};

// Whom the service's answer must be signed by. In the NTClient mode the
// certificate the run signs with (its DER); in the ID-card mode the card's
// own certificate, which the program holds no copy of: the one the
// attribute certificate sent with the request names as its holder (the
// serial number's INTEGER content octets).
struct ExpectedSigner {
    Bytes certificate;
    Bytes holderSerial;
};

// The serial number of the public-key certificate that an attribute
// certificate (DER) names as its holder (holder.baseCertificateID.serial);
// nothing when the file holds no such field or is not DER.
std::optional<Bytes> attributeCertificateHolderSerial(ByteView attributeCertificate);

// The check of a signed message the service answered with, Base64 text:
// it must be one signed-data message whose signature verifies, whose content
// is byte for byte `sent` (the envelope the run sent) and whose signer is
// `signer`. The reason in the user's words when any of it fails; nothing
// when it holds.
std::optional<std::string> checkServiceAnswer(std::string_view answer, ByteView sent,
                                              const ExpectedSigner& signer);

// Builds and sends the request for `fileToSign` (and, for the "AC"
// operations, the attribute certificate's file), stores the answer's field in
// the result file. A signed message (every operation but "sign_kta") is
// stored only when checkServiceAnswer finds it sound against the bytes sent
// and `signer`; otherwise the call's refusal says why and no
// result file is written. A missing field or an answer that is not JSON is
// told to the user here; an error status and a refusal are left to the
// caller. A result file left from an earlier call is removed first, so a
// failed call never leaves one that looks fresh. Throws SigningError when a
// file cannot be read or written.
LocalServiceCall callLocalSigningService(transport::HttpTransport& transport,
                                         const std::string& baseUrl,
                                         LocalServiceOperation operation,
                                         const std::filesystem::path& fileToSign,
                                         const std::filesystem::path& attributeCertificateFile,
                                         const ExpectedSigner& signer, Prompts& prompts);

// The text shown for a call that did not answer 200: the service's error
// table looked up by the answer's "error" member or by the status. A call
// that got no answer at all (the service is not running) is looked up by its
// status alone.
std::string localServiceCallError(const LocalServiceCall& call, Prompts& prompts);

}  // namespace kordon::signature
