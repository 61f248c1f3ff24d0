#pragma once

// The signing run: one customs XML file checked, signed in the chosen mode
// and written as a signed copy into the folder "Out" beside it. The steps
// report to the signing protocol; a step that stops throws SigningError and
// the run shows it once through Prompts. The signed file's name is handed
// back through the clipboard and as the return value.

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/Clipboard.h"
#include "base/Clock.h"
#include "base/InstallDir.h"
#include "base/Prompts.h"
#include "certificates/CertificateSelection.h"
#include "crypto/Provider.h"
#include "documents/DocumentKind.h"
#include "documents/StructureControl.h"
#include "settings/Settings.h"
#include "signature/SignatureElement.h"
#include "transport/HttpTransport.h"

namespace kordon::signature {

// The switches of the signing window that a run reads.
struct SigningRunSettings {
    settings::SigningMode mode = settings::SigningMode::Norim;
    bool canonL = true;  // "Каноникализация D7"
    bool fileNameToClipboard = false;  // "Копировать имя подписанного файла в буфер обмена"
    bool structureControl = true;       // "структурный контроль"
    bool debugCanon = false;            // "Debug_canon": keep the working files
    bool verifyFreshSignature = false;  // the hidden "Проверка подписи"
    std::string signingTimeNamespace{kDefaultSigningTimeNamespace};
};

// What the two modes of the local signing service (NTClient, ID card) need.
struct LocalServiceAccess {
    transport::HttpTransport* transport = nullptr;              // none: the modes are not available
    std::string serviceUrl{settings::kDefaultLocalServiceUrl};  // "LOCAL_SERVICE_URL"
    std::string attributeCertificateFile;                       // "FileName_acr", for the ID card
    bool commandLine = false;  // started with arguments: a service error empties the clipboard
};

struct SigningRunEnvironment {
    Prompts& prompts;
    Clipboard& clipboard;
    const Clock& clock;
    const InstallDir& installDir;
    crypto::CryptoProvider& provider;
    const certificates::SigningCertificate& certificate;
    documents::ProtocolSink protocol;        // the window's "Протокол"
    std::filesystem::path providerRoot;      // where the SignedXml component finds the keys
    std::filesystem::path signedXmlLibrary;  // empty: beside the executable
    std::filesystem::path xsdFolder;         // empty: the installation's schema folder
    LocalServiceAccess localService;         // NTClient and ID card
};

// Whether a preliminary information with these joined usage codes needs a
// signature (otherwise it is only enveloped).
bool preliminaryInformationNeedsSignature(const std::string& joinedUsageCodes);

// The button "Подписать ": the run in the chosen mode. Returns the signed
// file, or nothing when the run stopped (it then wrote no output file).
std::optional<std::filesystem::path> runSigning(const std::string& fileName,
                                                const SigningRunSettings& settings,
                                                SigningRunEnvironment& environment);

// The main window's "Подписать ЭЦП": structural control, kind, and the run
// or, for preliminary information that needs no signature, the envelope only.
std::optional<std::filesystem::path> signFromMainWindow(const std::string& fileName,
                                                        const SigningRunSettings& settings,
                                                        SigningRunEnvironment& environment);

// Leaving the signing window's file field with a file named in it. For a
// statistical or a transit declaration its type, date and outgoing number
// (each only when the element is there) go to the protocol; a file that does
// not exist gives "Файл не существует " and false: the focus goes back into
// the field. An empty field is left without a word.
bool leaveFileField(const std::string& fileName, Prompts& prompts,
                    const documents::ProtocolSink& protocol);

}  // namespace kordon::signature
