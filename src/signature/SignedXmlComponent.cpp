#include "signature/SignedXmlComponent.h"

#include <dlfcn.h>

#include <cstring>

#include "signature/SignedXmlApi.h"

namespace kordon::signature {

struct SignedXmlComponent::Functions {
    kordon_signedxml_sign_fn sign = nullptr;
    kordon_signedxml_verify_fn verify = nullptr;
    kordon_signedxml_error_text_fn errorText = nullptr;
    kordon_signedxml_free_fn free = nullptr;
    kordon_signedxml_set_log_folder_fn setLogFolder = nullptr;
};

std::filesystem::path signedXmlLibraryPath(const InstallDir& installDir) {
    return installDir.file(kSignedXmlLibraryName);
}

SignedXmlComponent::~SignedXmlComponent() {
    if (handle_ != nullptr)
        dlclose(handle_);
}

std::unique_ptr<SignedXmlComponent> SignedXmlComponent::load(const std::filesystem::path& library,
                                                             const std::filesystem::path& logFolder,
                                                             std::string& error) {
    // A path with a slash, so the loader never searches the system folders.
    // Once loaded the component stays for the life of the process (it keeps
    // thread-local state, and unloading it under a running leak checker or
    // another user of it would pull code away from under them).
    std::filesystem::path absolute = std::filesystem::absolute(library);
    void* handle = dlopen(absolute.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = reason != nullptr ? reason : "the component cannot be loaded";
        return nullptr;
    }
    auto functions = std::make_unique<Functions>();
    functions->sign =
        reinterpret_cast<kordon_signedxml_sign_fn>(dlsym(handle, "kordon_signedxml_sign"));
    functions->verify =
        reinterpret_cast<kordon_signedxml_verify_fn>(dlsym(handle, "kordon_signedxml_verify"));
    functions->errorText = reinterpret_cast<kordon_signedxml_error_text_fn>(
        dlsym(handle, "kordon_signedxml_error_text"));
    functions->free =
        reinterpret_cast<kordon_signedxml_free_fn>(dlsym(handle, "kordon_signedxml_free"));
    functions->setLogFolder = reinterpret_cast<kordon_signedxml_set_log_folder_fn>(
        dlsym(handle, "kordon_signedxml_set_log_folder"));
    if (!functions->sign || !functions->verify || !functions->errorText || !functions->free ||
        !functions->setLogFolder) {
        error = absolute.string() + ": not a SignedXml component";
        dlclose(handle);
        return nullptr;
    }
    if (!logFolder.empty())
        functions->setLogFolder(logFolder.c_str());
    std::unique_ptr<SignedXmlComponent> component(new SignedXmlComponent());
    component->handle_ = handle;
    component->functions_ = std::move(functions);
    return component;
}

namespace {

int askPassword(void* user, const char* container, char* buffer, size_t size) {
    const auto* source = static_cast<const SignedXmlComponent::PasswordSource*>(user);
    if (source == nullptr || !*source || size == 0)
        return 0;
    std::optional<std::string> password = (*source)(container != nullptr ? container : "");
    if (!password || password->size() >= size)
        return 0;
    std::memcpy(buffer, password->data(), password->size());
    buffer[password->size()] = '\0';
    std::fill(password->begin(), password->end(), '\0');
    return 1;
}

}  // namespace

SignedXmlComponent::Signed SignedXmlComponent::sign(std::string_view xml,
                                                    const std::string& keyIdentifier,
                                                    const std::vector<std::string>& references,
                                                    int options,
                                                    const std::filesystem::path& providerRoot,
                                                    const PasswordSource& password) const {
    std::vector<const char*> names;
    for (const std::string& reference : references)
        names.push_back(reference.c_str());
    char* signedXml = nullptr;
    size_t signedLength = 0;
    Signed result;
    result.code =
        functions_->sign(providerRoot.c_str(), xml.data(), xml.size(), keyIdentifier.c_str(),
                         names.data(), names.size(), options, askPassword,
                         const_cast<PasswordSource*>(&password), &signedXml, &signedLength);
    if (signedXml != nullptr) {
        if (result.code == 0)
            result.xml.assign(signedXml, signedLength);
        functions_->free(signedXml);
    }
    return result;
}

int SignedXmlComponent::verify(std::string_view xml, const std::string& signatureId,
                               int options) const {
    return functions_->verify(xml.data(), xml.size(), signatureId.c_str(), options);
}

std::string SignedXmlComponent::errorText(int code) const {
    size_t length = functions_->errorText(code, nullptr, 0);
    std::string text(length, '\0');
    functions_->errorText(code, text.data(), length + 1);
    return text;
}

bool signedXmlComponentAvailable(const std::filesystem::path& library) {
    std::string ignored;
    return SignedXmlComponent::load(library, {}, ignored) != nullptr;
}

}  // namespace kordon::signature
