/*
 * Picks where a container's password comes from, with the environment consulted only in an
 * unattended run.
 */
#include "ui/app/core/WindowPassword.h"

namespace kordon::ui {

std::optional<std::string> windowContainerPassword(bool unattended,
                                                   const PasswordSource& environment,
                                                   const PasswordSource& askUser) {
    if (unattended) {
        if (std::optional<std::string> given = environment())
            return given;
    }
    // Also reached by an unattended run whose environment gave nothing.
    return askUser();
}

}  // namespace kordon::ui
