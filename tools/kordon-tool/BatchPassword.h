#pragma once
// The container password of a batch run of kordon-tool, asked once for the
// whole batch: the environment variable KORDON_PIN, else one line of the
// standard input when it is not a terminal (a script pipes it), else a
// question on the terminal that does not show what is typed. It is kept
// only as long as this object and wiped with it.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "base/Secret.h"

namespace kordon::tool {

class BatchPassword {
public:
    // `in` and `inIsTerminal` are the standard input and whether it is a
    // terminal; `prompt` where the terminal question is written.
    BatchPassword(std::istream& in, bool inIsTerminal, std::ostream& prompt);
    ~BatchPassword();
    BatchPassword(const BatchPassword&) = delete;
    BatchPassword& operator=(const BatchPassword&) = delete;

    // The password, asked the first time only; nullopt when none was given.
    std::optional<std::string> get();

    // A provider's source of the password (SoftwareProvider::PinSource).
    std::function<std::optional<std::string>()> source() {
        return [this] { return get(); };
    }

private:
    std::optional<std::string> ask();

    std::istream& in_;
    bool inIsTerminal_;
    std::ostream& prompt_;
    Secret<std::string> value_;
    bool asked_ = false;
    bool given_ = false;
};

}  // namespace kordon::tool
