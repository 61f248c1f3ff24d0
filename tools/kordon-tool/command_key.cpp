// kordon-tool key import | new | export: the declarant's keys in the standard
// container of STB 34.101.78. A container from a certification authority or
// another program is imported into the provider root after it has been opened
// with its password; a certificate's key is exported under a new password for
// another program; a new key is made in the provider root for a certificate
// request. Each prints the key's public key as the standard writes it: x then
// y, 32 octets each, little-endian, in hex.
#include <algorithm>
#include <filesystem>
#include <optional>
#include <ostream>

#include "Command.h"
#include "ContainerPassword.h"
#include "ProviderKey.h"
#include "SharedOptions.h"
#include "base/Hex.h"
#include "base/Secret.h"
#include "certificates/CertificateText.h"
#include "crypto/FileIo.h"
#include "crypto/KeyContainer.h"
#include "crypto/SoftwareProvider.h"
#include "crypto/StandardKeyContainer.h"

namespace kordon::tool {
namespace {

namespace fs = std::filesystem;

std::string publicKeyLine(const crypto::BignPublicKey& publicKey) {
    return "public key: " + toHex(ByteView(publicKey));
}

// An empty value counts as not given, so --name "" falls back just as a missing option does. The
// fallback is returned unchecked, which is why both callers pass the result through nameIsFree.
std::string nameOfOption(const Arguments& arguments, const std::string& fallback) {
    const std::string given = arguments.value("--name");
    return given.empty() ? fallback : given;
}

// The container name is free in the provider root; otherwise says why not.
bool nameIsFree(const crypto::SoftwareProvider& provider, const std::string& name,
                std::ostream& err) {
    // The characters are checked before the name is turned into a path, so a name with separators
    // never reaches containerPath. A default name can fail here too: importing "мой ключ.p8"
    // without --name gives the stem "мой ключ", which is refused with the hint to use --name.
    if (!crypto::isValidContainerName(name)) {
        err << "Имя контейнера «" << name
            << "» недопустимо: только латинские буквы, цифры, «-», «_» и «.», не более 100 "
               "знаков (задайте его --name).\n";
        return false;
    }
    std::error_code code;
    // The overload with an error code reports a file system error without throwing. Both callers
    // run this check outside their try blocks, so an exception from here would leave the command
    // without its own message.
    if (fs::exists(provider.containerPath(name), code)) {
        err << "Контейнер ключа «" << name
            << "» уже есть в хранилище; задайте другое имя (--name).\n";
        return false;
    }
    return true;
}

// Shared by import and new. The defaults told here are computed in runImport (the file's stem) and
// runNew (the hash prefix), so a change there has to be repeated in this text.
const Option kNameOption{.name = "--name",
                         .value = "NAME",
                         .text =
                             "the key's container name in the provider root: Latin letters, "
                             "digits, \"-\", \"_\" and \".\" (default: the file's name without "
                             "its extension for import, \"key-\" and the start of the public "
                             "key's hash for new)"};

// Everything that can refuse the import without a password comes first: reading the file, checking
// the name, parsing the header. Storing is the last step that can fail, so a refusal before it
// leaves the provider root without a new container.
int runImport(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& args = arguments.operands();
    if (args.size() != 1)
        return arguments.usageError(err, "one container FILE expected");
    const fs::path file(args[0]);
    // Only the file's name, without its folders, goes into the error messages.
    const std::string label = file.filename().string();
    Bytes bytes;
    try {
        bytes = crypto::readWholeFile(file);
    } catch (const crypto::FileIoError& error) {
        err << "Не удалось прочитать контейнер ключа «" << label << "»: " << error.what() << "\n";
        return kExitRefused;
    }
    crypto::SoftwareProvider provider(providerRootOf(arguments));
    // stem() drops just the last extension: "ivanov.p8" gives "ivanov", while "ivanov.2.p8" gives
    // "ivanov.2".
    const std::string name = nameOfOption(arguments, file.stem().string());
    if (!nameIsFree(provider, name, err))
        return kExitRefused;

    ContainerPassword source(kContainerPasswordQuestion, err);
    try {
        // A damaged file is said so before its password is asked.
        crypto::readStandardKeyContainerHeader(bytes);
        // An empty optional means that no password was obtained. passwordOf is given err, so
        // nothing more is printed here before the refusal.
        const std::optional<std::string> password =
            passwordOf(source, kContainerPasswordQuestion, "Пароль контейнера ключа", err);
        if (!password)
            return kExitRefused;
        // Unsealing is the proof that the password fits this container. A wrong one throws, and
        // control goes to the handlers below before storeContainer is reached.
        const Secret<crypto::BignPrivateKey> key(
            crypto::unsealStandardKeyContainer(bytes, *password));
        // The container is handed over as the bytes that were read, not sealed again, and no
        // password is passed along. The public key has to be computed from the opened key, which
        // is a further reason for unsealing before storing.
        const fs::path stored =
            provider.storeContainer(name, bytes, crypto::bignPublicKey(key.value()));
        out << name << "\n"
            << "container: " << stored.string() << "\n"
            << publicKeyLine(crypto::bignPublicKey(key.value())) << "\n";
        return kExitOk;
    } catch (const crypto::KeyContainerError& error) {
        // Container errors are worded by keyContainerErrorText with the file's label; other crypto
        // errors show their own text in the next handler. Both then fall through to the refusal at
        // the end.
        err << crypto::keyContainerErrorText(error, label) << "\nКлюч не импортирован.\n";
    } catch (const crypto::CryptoError& error) {
        err << "Ключ не импортирован: " << error.what() << "\n";
    }
    return kExitRefused;
}

// The key is generated before its container has a name, because the default name comes from the
// public key. Until createContainer runs it exists only in memory, so a taken name or a missing
// password drops it without leaving a file.
int runNew(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    if (!arguments.operands().empty())
        return arguments.usageError(err, "no operands expected");
    crypto::SoftwareProvider provider(providerRootOf(arguments));
    const Secret<crypto::BignPrivateKey> key(crypto::bignGenerateKey());
    const crypto::BignPublicKey publicKey = crypto::bignPublicKey(key.value());
    const crypto::BeltHashValue hash = crypto::BeltHash::digest(publicKey);
    // The first 4 octets of the hash make 8 hex digits: a hash that starts with 3F A0 12 9C gives
    // "key-3fa0129c". Such a name holds only characters that nameIsFree accepts, and two keys
    // seldom share it; when they do, the second is refused and needs --name.
    const std::string name =
        nameOfOption(arguments, "key-" + toHex(ByteView(hash).first(4), HexCase::Lower));
    if (!nameIsFree(provider, name, err))
        return kExitRefused;
    ContainerPassword source(kContainerPasswordQuestion, err);
    const std::optional<std::string> password =
        passwordOf(source, kContainerPasswordQuestion, "Пароль нового контейнера ключа", err);
    if (!password)
        return kExitRefused;
    try {
        const fs::path stored = provider.createContainer(name, key.value(), *password);
        out << name << "\n"
            << "container: " << stored.string() << "\n"
            << publicKeyLine(publicKey) << "\n";
        return kExitOk;
    } catch (const crypto::CryptoError& error) {
        err << "Контейнер ключа не создан: " << error.what() << "\n";
    }
    return kExitRefused;
}

// Brings serial numbers to one form for comparison: "0a 1b 2c" and "0A1B2C" both become "0A1B2C".
// Other separators and leading zeros are kept, so "0A:1B" does not equal "0A1B".
std::string withoutBlanks(std::string_view text) {
    std::string result;
    for (char c : text) {
        // toupper is defined only for unsigned char values and EOF. Without the inner cast, a
        // non-ASCII octet in the typed text could be passed as a negative number.
        if (c != ' ' && c != '\t')
            result += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    }
    return result;
}

// The checks run from cheap to costly: arguments, certificate, container name, target file, then
// the container's own password, the match of key and certificate, and last the new password. The
// file is written only after all of them hold.
int runExport(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    if (!arguments.operands().empty())
        return arguments.usageError(err, "no operands expected");
    const std::string serial = arguments.value("--cert");
    const std::string target = arguments.value("--out");
    if (serial.empty())
        return arguments.usageError(err, "--cert SERIAL expected");
    if (target.empty())
        return arguments.usageError(err, "--out FILE expected");
    std::uint32_t iterations = crypto::kKeyContainerIterations;
    if (const std::string given = arguments.value("--iterations"); !given.empty()) {
        // At most 7 digits keeps the number under 10,000,000, which fits unsigned long on every
        // platform, so stoul cannot throw for range. The surrounding condition has already
        // excluded an empty text, for which all_of would be true and stoul would throw.
        const bool digits =
            given.size() <= 7 &&
            std::all_of(given.begin(), given.end(), [](char c) { return c >= '0' && c <= '9'; });
        // Anything that is not a short run of digits becomes 0 and is then refused by the lower
        // limit, so one message serves both cases: "12x" gives 0 and is refused, "20000" stays
        // 20000 and is taken.
        const unsigned long value = digits ? std::stoul(given) : 0;
        if (value < crypto::kKeyContainerMinIterations ||
            value > crypto::kKeyContainerMaxIterations)
            return arguments.usageError(
                err, "--iterations takes " + std::to_string(crypto::kKeyContainerMinIterations) +
                         " to " + std::to_string(crypto::kKeyContainerMaxIterations) + ": " +
                         given);
        iterations = static_cast<std::uint32_t>(value);
    }

    crypto::SoftwareProvider provider(providerRootOf(arguments));
    std::optional<crypto::StoredCertificate> found;
    // A store that does not open leaves found empty, so it ends in the same "not found" message as
    // an unknown serial number.
    if (auto store = provider.openStore(crypto::kStoreMy)) {
        for (auto& stored : store->certificates) {
            if (withoutBlanks(certificates::certificateSerialText(stored.certificate)) ==
                withoutBlanks(serial)) {
                // The entry is moved out of the store, which is why the loop takes a non-const
                // reference. The break must follow at once: the first match wins and the emptied
                // entry is not looked at again.
                found = std::move(stored);
                break;
            }
        }
    }
    if (!found) {
        err << "Сертификат с серийным номером " << serial << " не найден в хранилище MY.\n";
        return kExitRefused;
    }
    // A certificate can be in the store without a link to a key. The linked name is read from
    // stored data, so it passes the same character check as a typed one before it is used to find
    // a container.
    if (!found->keyProvider || !crypto::isValidContainerName(found->keyProvider->containerName)) {
        err << "У сертификата " << serial << " нет ключевого контейнера в хранилище.\n";
        return kExitRefused;
    }
    const std::string container = found->keyProvider->containerName;
    std::error_code code;
    // Checked before any password is asked, so nobody types two passwords for an export that has
    // to be refused.
    if (fs::exists(target, code)) {
        err << "Файл " << target << " уже существует; ключ не экспортирован.\n";
        return kExitRefused;
    }

    ContainerPassword oldSource(kContainerPasswordQuestion, err);
    ContainerPassword newSource(kNewPasswordQuestion, err);
    // The old password has to be taken before the new one: when both come from standard input, the
    // first line belongs to the container and the second to the exported file. Swapping the two
    // steps would swap the passwords.
    std::optional<crypto::BignPrivateKey> opened =
        openProviderKey(provider, container, oldSource, "Ключ не экспортирован.", err);
    if (!opened)
        return kExitRefused;
    const Secret<crypto::BignPrivateKey> key(*opened);
    // The key now has its own copy of the value. Without this wipe the optional would keep a
    // second readable copy of the private key until the function returns.
    wipeSecret(*opened);
    const crypto::BignPublicKey publicKey = crypto::bignPublicKey(key.value());
    // The link between certificate and container is only a name, so the opened key is compared
    // with the certificate itself. The fixed-size public key is copied into Bytes because the
    // certificate returns its key in that type.
    if (Bytes(publicKey.begin(), publicKey.end()) != found->certificate.publicKey()) {
        err << "Ключ контейнера «" << container << "» не соответствует сертификату " << serial
            << "; ключ не экспортирован.\n";
        return kExitRefused;
    }
    const std::optional<std::string> newPassword =
        passwordOf(newSource, kNewPasswordQuestion, "Новый пароль контейнера ключа", err);
    if (!newPassword)
        return kExitRefused;
    // Sealing and writing share one handler, so a container error from either is reported as a
    // failure to write the target.
    try {
        crypto::writeKeyContainerFile(
            target, crypto::sealStandardKeyContainer(key.value(), *newPassword, iterations));
    } catch (const crypto::KeyContainerError& error) {
        err << "Не удалось записать " << target << ": " << error.what()
            << "\nКлюч не экспортирован.\n";
        return kExitRefused;
    }
    out << target << "\n" << publicKeyLine(publicKey) << "\n";
    return kExitOk;
}

// The description promises an output order, name, then container, then public key, which runImport
// has to keep for scripts that read the first line.
const CommandRegistration importRegistration{{
    .name = "key import",
    .usage = {"key import FILE [--name NAME] [--provider-root ROOT]"},
    .description =
        "Imports a private key container of STB 34.101.78 (PBES2 with hmac-hbelt and "
        "belt-kwp256, a bign key of level 128) into the provider root's key containers, after "
        "opening it with its password: " +
        std::string(kPasswordSourcesText) +
        ". Prints the key's container name first, then the stored file (\"container: PATH\") "
        "and \"public key: HEX\" (x then y, little-endian). A wrong password, a damaged file "
        "and an unsupported container are refused with their own message, exit 2, and nothing "
        "is stored.",
    .options = {kNameOption, providerRootOption()},
    .run = runImport,
}};

const CommandRegistration newRegistration{{
    .name = "key new",
    .usage = {"key new [--name NAME] [--provider-root ROOT]"},
    .description = "Generates a bign key into a new container of STB 34.101.78 in the provider "
                   "root, under the password from " +
                   std::string(kPasswordSourcesText) +
                   ". Prints the container name first, then \"container: PATH\" and "
                   "\"public key: HEX\".",
    .options = {kNameOption, providerRootOption()},
    .run = runNew,
}};

// The limits and the default of --iterations are written out as numbers in this text, while
// runExport takes them from constants; a change of the constants has to be repeated here.
const CommandRegistration exportRegistration{{
    .name = "key export",
    .usage = {"key export --cert SERIAL --out FILE [--iterations N] [--provider-root ROOT]"},
    .description =
        "Writes the key of a certificate of the store MY to FILE as a container of STB "
        "34.101.78 under a new password, for another program. The container's own password "
        "comes from " +
        std::string(kPasswordSourcesText) +
        "; the new password from the environment variable KORDON_NEW_PIN, else the next line "
        "of standard input (the second line when both come from it), else a hidden question. "
        "Prints FILE, then \"public key: HEX\". An existing FILE is never overwritten.",
    .options = {{.name = "--cert",
                 .value = "SERIAL",
                 .text = "the serial number of the certificate whose key is exported, in the "
                         "provider root's store MY (required)"},
                {.name = "--out",
                 .value = "FILE",
                 .text = "the container file to write (required; must not exist)"},
                {.name = "--iterations",
                 .value = "N",
                 .text = "the PBKDF2 iteration count, 10000 to 1000000 (default 10000)"},
                providerRootOption()},
    .run = runExport,
}};

}  // namespace
}  // namespace kordon::tool
