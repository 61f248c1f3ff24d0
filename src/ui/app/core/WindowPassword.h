#pragma once

#include <functional>
#include <optional>
#include <string>

namespace kordon::ui {

// Where the window takes a container's password from. A run that nobody
// watches (no screen, or the pictures run) takes it from the environment
// (KORDON_PIN) as a script would give it; a run with a user asks the user,
// so that a stale value left in the environment neither signs unseen nor
// keeps the user from typing the right one.
using PasswordSource = std::function<std::optional<std::string>()>;

std::optional<std::string> windowContainerPassword(bool unattended,
                                                   const PasswordSource& environment,
                                                   const PasswordSource& askUser);

}  // namespace kordon::ui
