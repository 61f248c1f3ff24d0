#pragma once
// Opening a key container of the provider root by its name for the commands
// that use the key themselves (key export, cert request), with the words of
// each refusal on the standard error.

#include <iosfwd>
#include <optional>
#include <string>

#include "ContainerPassword.h"
#include "crypto/Bign.h"
#include "crypto/SoftwareProvider.h"

namespace kordon::tool {

// The password from its source; nullopt after saying where to give it when
// none (or an empty one) was given. `which` names it: "Пароль контейнера ключа".
std::optional<std::string> passwordOf(ContainerPassword& source, PasswordQuestion question,
                                      const char* which, std::ostream& err);

// The key of the container `name`: the file is checked before the password is
// asked, then opened with it. nullopt after the reason (ending in
// `notDone`, "Ключ не экспортирован.") when it cannot be.
std::optional<crypto::BignPrivateKey> openProviderKey(const crypto::SoftwareProvider& provider,
                                                      const std::string& name,
                                                      ContainerPassword& password,
                                                      const char* notDone, std::ostream& err);

}  // namespace kordon::tool
