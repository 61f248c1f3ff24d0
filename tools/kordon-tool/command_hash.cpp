// kordon-tool hash FILE: the file's belt-hash, hex on the first line and
// Base64 on the second.
#include <fstream>
#include <ostream>
#include <vector>

#include "Command.h"
#include "base/Base64.h"
#include "base/Hex.h"
#include "crypto/Belt.h"

namespace kordon::tool {
namespace {

// Feeds the file to the hash in blocks of 65536 bytes, so memory use does not grow with the file.
int runHash(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    const std::vector<std::string>& args = arguments.operands();
    if (args.size() != 1)
        return arguments.usageError(err, "one FILE expected");
    // Binary mode keeps line ends untranslated; otherwise the hash could differ between platforms.
    std::ifstream in(args[0], std::ios::binary);
    if (!in) {
        err << "cannot open " << args[0] << "\n";
        return kExitRefused;
    }
    crypto::BeltHash hash;
    std::vector<char> buffer(1 << 16);
    // A short last read sets the fail state but still delivers bytes, so they are hashed before
    // the loop tests again: 100000 bytes arrive as 65536 and 34464.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        const auto got = static_cast<std::size_t>(in.gcount());
        hash.update(ByteView(reinterpret_cast<const std::uint8_t*>(buffer.data()), got));
    }
    // The end of the file also sets the fail state, so only bad() marks a read error. Checking
    // here keeps the hash of a partial file from being printed.
    if (in.bad()) {
        err << "cannot read " << args[0] << "\n";
        return kExitRefused;
    }
    const crypto::BeltHashValue value = hash.finish();
    out << toHex(ByteView(value)) << "\n" << encodeBase64(ByteView(value)) << "\n";
    return kExitOk;
}

const CommandRegistration registration{{
    .name = "hash",
    .usage = {"hash FILE"},
    .description = "Prints the file's belt-hash (STB 34.101.31), hex on the first line and Base64 "
                   "on the second.",
    .options = {},
    .run = runHash,
}};

}  // namespace
}  // namespace kordon::tool
