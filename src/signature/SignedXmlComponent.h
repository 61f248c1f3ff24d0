#pragma once

// The SignedXml component as the program uses it: loaded at run time from
// beside the executable, three operations (sign, verify, error text).

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/InstallDir.h"

namespace kordon::signature {

inline constexpr const char* kSignedXmlLibraryName = "libkordon-signedxml.so";

// Where the component is installed: beside the executable.
std::filesystem::path signedXmlLibraryPath(const InstallDir& installDir);

class SignedXmlComponent {
public:
    ~SignedXmlComponent();
    SignedXmlComponent(const SignedXmlComponent&) = delete;
    SignedXmlComponent& operator=(const SignedXmlComponent&) = delete;

    // Loads the component and tells it the folder of its log (the
    // installation's temp folder; an empty path tells it nothing, as the
    // probe does); nullptr with the system's reason in `error`.
    static std::unique_ptr<SignedXmlComponent> load(const std::filesystem::path& library,
                                                    const std::filesystem::path& logFolder,
                                                    std::string& error);

    // Gives a container's password; nullopt when the user gives none.
    using PasswordSource = std::function<std::optional<std::string>(const std::string& container)>;

    struct Signed {
        int code = 0;
        std::string xml;
    };
    Signed sign(std::string_view xml, const std::string& keyIdentifier,
                const std::vector<std::string>& references, int options,
                const std::filesystem::path& providerRoot, const PasswordSource& password) const;
    int verify(std::string_view xml, const std::string& signatureId, int options) const;
    std::string errorText(int code) const;

private:
    SignedXmlComponent() = default;
    struct Functions;
    void* handle_ = nullptr;
    std::unique_ptr<Functions> functions_;
};

// Whether the component can be loaded: the settings' STBCrypt probe and the
// condition for showing "Проверить подпись".
bool signedXmlComponentAvailable(const std::filesystem::path& library);

}  // namespace kordon::signature
