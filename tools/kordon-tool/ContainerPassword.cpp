/*
 * Obtains one password for a run and holds it until the object is destroyed. The first get() calls
 * ask(), which tries the environment variable, then a piped line or a terminal question; later
 * calls return the remembered outcome. ask() takes at most one line from the stream, so two
 * objects over std::cin receive successive lines in the order their get() is first called.
 */
#include "ContainerPassword.h"

#include <termios.h>
#include <unistd.h>

#include <cstdlib>
#include <iostream>
#include <ostream>

#include "base/ConsolePrompts.h"

namespace kordon::tool {

namespace {

// Where the password was looked for, for the message of a run that got none.
constexpr const char* kPasswordSources =
    "set KORDON_PIN, or give the password as a line of standard input";

}  // namespace

ContainerPassword::ContainerPassword(std::istream& in, bool inIsTerminal, std::ostream& prompt,
                                     PasswordQuestion question)
    : in_(in), inIsTerminal_(inIsTerminal), prompt_(prompt), question_(question) {}

ContainerPassword::ContainerPassword(PasswordQuestion question, std::ostream& prompt)
    : ContainerPassword(std::cin, isatty(STDIN_FILENO) != 0, prompt, question) {}

ContainerPassword::ContainerPassword(ConsolePrompts& prompts, std::ostream& prompt)
    : ContainerPassword(std::cin, isatty(STDIN_FILENO) != 0, prompt) {
    prompts.setSecretSource(kPasswordSources);
}

ContainerPassword::~ContainerPassword() = default;

std::optional<std::string> ContainerPassword::get() {
    if (!asked_) {
        // Set before asking, so that a run that got no password is not asked again: the next get()
        // goes straight to nullopt.
        asked_ = true;
        std::optional<std::string> given = ask();
        if (given) {
            value_.value() = *given;
            given_ = true;
            wipeSecret(*given);
        }
    }
    if (!given_)
        return std::nullopt;
    return value_.value();
}

std::optional<std::string> ContainerPassword::ask() {
    const char* pin = std::getenv(question_.variable);
    // A variable set to an empty string counts as unset, and the next source is tried.
    if (pin != nullptr && *pin != '\0')
        return std::string(pin);
    std::string line;
    if (!inIsTerminal_) {
        if (!std::getline(in_, line))
            return std::nullopt;
    } else {
        prompt_ << question_.question << std::flush;
        termios saved{};
        const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
        if (quiet) {
            termios hidden = saved;
            hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            // TCSAFLUSH also drops input typed before the question, so that it is not taken for
            // the password.
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
        }
        const bool read = static_cast<bool>(std::getline(in_, line));
        if (quiet)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        prompt_ << "\n";
        if (!read)
            return std::nullopt;
    }
    // getline leaves the carriage return of a CRLF line: "abc\r" becomes "abc".
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::optional<std::string> password(line);
    wipeSecret(line);
    return password;
}

}  // namespace kordon::tool
