#include "ContainerPassword.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <ostream>

#include "crypto/SoftwareProvider.h"

namespace kordon::tool {

ContainerPassword::ContainerPassword(std::istream& in, bool inIsTerminal, std::ostream& prompt)
    : in_(in), inIsTerminal_(inIsTerminal), prompt_(prompt) {}

ContainerPassword::ContainerPassword(std::ostream& prompt)
    : ContainerPassword(std::cin, isatty(STDIN_FILENO) != 0, prompt) {}

ContainerPassword::~ContainerPassword() = default;

std::optional<std::string> ContainerPassword::get() {
    if (!asked_) {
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
    if (std::optional<std::string> pin = crypto::SoftwareProvider::environmentPin())
        return pin;
    std::string line;
    if (!inIsTerminal_) {
        if (!std::getline(in_, line))
            return std::nullopt;
    } else {
        prompt_ << "Пароль контейнера ключа: " << std::flush;
        termios saved{};
        const bool quiet = tcgetattr(STDIN_FILENO, &saved) == 0;
        if (quiet) {
            termios hidden = saved;
            hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
        }
        const bool read = static_cast<bool>(std::getline(in_, line));
        if (quiet)
            tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        prompt_ << "\n";
        if (!read)
            return std::nullopt;
    }
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    std::optional<std::string> password(line);
    wipeSecret(line);
    return password;
}

}  // namespace kordon::tool
