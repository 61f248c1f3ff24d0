#pragma once

// The signing run: one customs XML file checked, signed in the chosen mode
// and written as a signed copy into the folder "Out" beside it. The steps
// report to the signing protocol and through Prompts; the signed file's name
// is handed back through the clipboard and as the return value.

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

namespace kordon {

// The switches of the signing window that a run reads.
struct SigningRunSettings {
    SigningMode mode = SigningMode::Norim;
    bool canonL = true;  // "Каноникализация D7"
    bool fileNameToClipboard = false;  // "Копировать имя подписанного файла в буфер обмена"
    bool structureControl = true;       // "структурный контроль"
    bool debugCanon = false;            // "Debug_canon": keep the working files
    bool verifyFreshSignature = false;  // the hidden "Проверка подписи"
    std::string signingTimeNamespace{kDefaultSigningTimeNamespace};
};

// A signing mode that goes through the local signing service (CMS); gets the
// source and the output name, returns the written file or nothing.
using CmsSigningMode = std::function<std::optional<std::filesystem::path>(
    const std::filesystem::path& source, const std::filesystem::path& output, SigningMode mode)>;

struct SigningRunEnvironment {
    Prompts& prompts;
    Clipboard& clipboard;
    const Clock& clock;
    const InstallDir& installDir;
    crypto::CryptoProvider& provider;
    const SigningCertificate& certificate;
    ProtocolSink protocol;                   // the window's "Протокол"
    std::filesystem::path providerRoot;      // where the SignedXml component finds the keys
    std::filesystem::path signedXmlLibrary;  // empty: beside the executable
    std::filesystem::path xsdFolder;         // empty: the installation's schema folder
    CmsSigningMode cmsMode;                  // NTClient and ID card; none: refused
};

// "<folder>/Out" and "<folder>/Out/<name>.sgn.xml" for a source file.
std::filesystem::path signedOutputFolder(const std::filesystem::path& source);
std::filesystem::path signedOutputFile(const std::filesystem::path& source);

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
bool leaveFileField(const std::string& fileName, Prompts& prompts, const ProtocolSink& protocol);

// The signed-files list of the signing window for a source file.
struct SignedFilesList {
    bool visible = false;  // the output folder exists
    std::string caption;  // "Директорий с подпис. файлами файлами: <folder>/*sgn.xml"
    std::vector<std::filesystem::path> files;  // "*sgn.xml" entries, by name
};
SignedFilesList listSignedFiles(const std::filesystem::path& source);
// "Удалить все ": asks, then deletes every listed ".sgn.xml" file; returns how many.
int deleteAllSignedFiles(const SignedFilesList& list, Prompts& prompts);
// "Удалить файл": deletes the file when its name holds ".sgn.xml".
bool deleteSignedFile(const std::filesystem::path& file);

// The text handed to the SignedXml component for the STBCrypt mode; nothing
// for a report without report_by:DeclarantInfo.
std::optional<std::string> stbCryptText(const CustomsDocument& source, DocumentKind kind,
                                        const std::string& id, const std::string& signerComment);
// The key identifier of the STBCrypt mode: upper-case hex in groups of four.
std::string stbCryptKeyIdentifier(const crypto::StoredCertificate& certificate);
// The component's log of the day ("STBCrypt-dd.mm.yyyy.log" in $TEMP); the
// menu item opens it only when it exists.
std::filesystem::path stbCryptLogFile(const Clock& clock);

// "Проверить подпись": asks for a file and checks its signature with the
// SignedXml component. Returns the component's result code (0 valid), or
// nothing when the check could not be made.
std::optional<int> verifySignedXmlFile(Prompts& prompts, const std::filesystem::path& library);

}  // namespace kordon
