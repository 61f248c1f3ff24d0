#pragma once
// The key container's password of a signing run of kordon-tool, one file or
// a batch alike, asked once for the whole run: the environment variable
// KORDON_PIN, else one line of the standard input when it is not a terminal
// (a script pipes it), else a question on the terminal that does not show
// what is typed. It is asked only when a container is opened, kept only as
// long as this object and wiped with it.

#include <functional>
#include <iosfwd>
#include <optional>
#include <string>

#include "base/Secret.h"

namespace kordon {
class ConsolePrompts;
}

namespace kordon::tool {

// The sources in their order, as the help and the manual page say them.
inline constexpr const char* kPasswordSourcesText =
    "the environment variable KORDON_PIN, else one line of standard input when standard input "
    "is not a terminal, else a question on the terminal that does not show what is typed";

// Which password is asked: the environment variable that gives it and the
// question on the terminal.
struct PasswordQuestion {
    const char* variable;
    const char* question;
};

// The password of the container being opened.
inline constexpr PasswordQuestion kContainerPasswordQuestion{"KORDON_PIN",
                                                             "Пароль контейнера ключа: "};
// The password of a container being written under a new password: the
// environment variable KORDON_NEW_PIN, else the next line of standard input
// (the second when the container's own password came from there too), else
// a hidden question.
inline constexpr PasswordQuestion kNewPasswordQuestion{"KORDON_NEW_PIN",
                                                       "Новый пароль контейнера ключа: "};

class ContainerPassword {
public:
    // `in` and `inIsTerminal` are the standard input and whether it is a
    // terminal; `prompt` where the terminal question is written.
    ContainerPassword(std::istream& in, bool inIsTerminal, std::ostream& prompt,
                      PasswordQuestion question = kContainerPasswordQuestion);
    // Over the process's own standard input, the question on `prompt`.
    ContainerPassword(PasswordQuestion question, std::ostream& prompt);
    // Over the process's own standard input, the question on `prompt`.
    // `prompts`, asked for the password only when none was given here, is
    // told these sources, so that its refusal names them.
    ContainerPassword(ConsolePrompts& prompts, std::ostream& prompt);
    ~ContainerPassword();
    ContainerPassword(const ContainerPassword&) = delete;
    ContainerPassword& operator=(const ContainerPassword&) = delete;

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
    PasswordQuestion question_;
    Secret<std::string> value_;
    bool asked_ = false;
    bool given_ = false;
};

}  // namespace kordon::tool
