#include "ProviderKey.h"

#include <filesystem>
#include <ostream>

#include "base/Secret.h"
#include "crypto/KeyContainer.h"
#include "crypto/StandardKeyContainer.h"

namespace kordon::tool {

std::optional<std::string> passwordOf(ContainerPassword& source, PasswordQuestion question,
                                      const char* which, std::ostream& err) {
    std::optional<std::string> password = source.get();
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
    std::error_code code;
    if (!crypto::isValidContainerName(name) ||
        !std::filesystem::is_regular_file(provider.containerPath(name), code)) {
        err << "Контейнера ключа «" << name << "» нет в хранилище " << provider.root().string()
            << ". " << notDone << "\n";
        return std::nullopt;
    }
    try {
        const Bytes file = crypto::readKeyContainerFile(provider.containerPath(name));
        crypto::checkAnyKeyContainer(file);
        const std::optional<std::string> given =
            passwordOf(password, kContainerPasswordQuestion, "Пароль контейнера ключа", err);
        if (!given)
            return std::nullopt;
        return crypto::unsealAnyKeyContainer(file, *given);
    } catch (const crypto::KeyContainerError& error) {
        err << crypto::keyContainerErrorText(error, name) << "\n" << notDone << "\n";
    }
    return std::nullopt;
}

}  // namespace kordon::tool
