#pragma once

// Opening a CMS signed message: Base64 text of a signed-data message that
// carries a document. Its signer count is taken, the signature of signer 0
// is checked over the content, and the content comes back. Every problem is
// shown to the user here, once; a message that does not verify gives no
// content and, from a file, no output file.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/Clock.h"
#include "base/Prompts.h"
#include "crypto/Provider.h"

namespace kordon::signature {

// Where a message's signer is checked against: the provider's trusted
// certificates, authorities and revocation lists, at the message's signing
// time (the clock's moment when it carries none). Without it only the
// message's own consistency is checked.
struct SignerTrust {
    const crypto::CryptoProvider& provider;
    const Clock& clock;
};

// The file the content of a message file goes to: "_in" inserted after the
// part of the name before its first dot ("a.sgn.sig" -> "a_in.sgn.sig"),
// appended when the name has no dot; same folder.
std::filesystem::path signedMessageContentFile(const std::filesystem::path& messageFile);

// The text's lines, each ending in CR LF (a final line break adds no empty
// line): how content and result files of signed messages are written.
std::string crLfLines(std::string_view text);

// The content of the message `text`, or nothing (the user was told why). With
// `trust`, a signer whose chain does not hold is refused with the signer's
// name and the failing link.
std::optional<std::string> openSignedMessage(std::string_view text, Prompts& prompts,
                                             const SignerTrust* trust = nullptr);

// The same from a file; the content also goes, split into lines ending in
// CR LF, to signedMessageContentFile, and the user is told its name.
std::optional<std::string> openSignedMessageFile(const std::filesystem::path& file,
                                                 Prompts& prompts,
                                                 const SignerTrust* trust = nullptr);

// The menu item "Расшифровать криптографическое сообщение (CMS)": asks for a
// file and opens it. Returns the content file written, or nothing.
std::optional<std::filesystem::path> decodeSignedMessageFile(Prompts& prompts,
                                                             const SignerTrust* trust = nullptr);

// Has the customs-file load rule open Base64 messages through
// openSignedMessage, telling the user through `prompts` (which must outlive
// every load). A message that does not verify leaves the load without content.
// `trust`, when given, must outlive every load too.
void installSignedMessageOpener(Prompts& prompts, const SignerTrust* trust = nullptr);

}  // namespace kordon::signature
