/*
 * Opens a named key container for a command and puts the reason of a failure on `err`.
 * openProviderKey hands the provider a callback instead of a password, so the ContainerPassword is
 * consulted only when the provider calls it.
 */
#include "ProviderKey.h"

#include <ostream>

#include "crypto/CryptoErrors.h"
#include "crypto/StandardKeyContainer.h"

namespace kordon::tool {

std::optional<std::string> passwordOf(ContainerPassword& source, PasswordQuestion question,
                                      const char* which, std::ostream& err) {
    std::optional<std::string> password = source.get();
    // An empty password, such as a blank piped line, is refused like a missing one, though
    // ContainerPassword counts it as given.
    if (!password || password->empty()) {
        err << which << " не задан: задайте переменную " << question.variable
            << " или передайте пароль строкой стандартного ввода.\n";
        return std::nullopt;
    }
    return password;
}

std::optional<crypto::BignPrivateKey> openProviderKey(const crypto::SoftwareProvider& provider,
                                                      const std::string& name,
                                                      ContainerPassword& password,
                                                      const char* notDone, std::ostream& err) {
    try {
        return provider.openContainerKey(name, [&] {
            return passwordOf(password, kContainerPasswordQuestion, "Пароль контейнера ключа", err);
        });
    } catch (const crypto::CryptoError&) {
        err << "Контейнера ключа «" << name << "» нет в хранилище " << provider.root().string()
            << ". " << notDone << "\n";
    } catch (const crypto::KeyContainerError& error) {
        err << crypto::keyContainerErrorText(error, name) << "\n" << notDone << "\n";
    }
    // Reached from both handlers after the reason and `notDone` are written; exceptions of other
    // types go on to the caller.
    return std::nullopt;
}

}  // namespace kordon::tool
