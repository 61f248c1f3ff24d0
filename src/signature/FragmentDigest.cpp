#include "signature/FragmentDigest.h"

#include <fstream>
#include <system_error>

#include "crypto/CryptoErrors.h"
#include "signature/SignatureElement.h"
#include "signature/SigningError.h"

namespace kordon::signature {

namespace fs = std::filesystem;

namespace {

crypto::HashObject newHash(const DigestRequest& request) {
    try {
        return request.provider.createHash(request.hashAlgorithm);
    } catch (const crypto::CryptoError& error) {
        throw SigningError("Ошибка создания хеш-объекта: " +
                           crypto::cryptoCallErrorName(error.code()));
    }
}

// The Base64 value of a hash that has taken all its bytes or, when signing,
// the Base64 signature of it.
std::string finishDigest(crypto::HashObject& hash, const DigestRequest& request) {
    if (!request.sign)
        return digestText(hash.value());
    if (request.key == nullptr)
        throw SigningError("Ключ не определен");
    crypto::BignSignature signature{};
    try {
        signature = request.key->signHash(hash);
    } catch (const crypto::CryptoError& error) {
        throw SigningError("Ошибка при подписании хеша: " +
                           crypto::cryptoCallErrorName(error.code()));
    }
    if (request.verifyWith != nullptr) {
        // The check's result is a notice of its own; the run goes on either way.
        Prompts& prompts = request.prompts;
        try {
            if (request.provider.verifySignature(*request.verifyWith, hash, signature))
                prompts.inform("Подпись верна.", std::string(kInformationCaption),
                               PromptIcon::Information);
            else
                prompts.inform("Подпись неверна!", std::string(kErrorCaption), PromptIcon::Error);
        } catch (const crypto::CryptoError& error) {
            prompts.inform(
                "Ошибка при проверке подписи: " + crypto::cryptoCallErrorName(error.code()),
                std::string(kErrorCaption), PromptIcon::Error);
        }
    }
    return signatureValueText(signature);
}

[[noreturn]] void hashingFailed(const crypto::CryptoError& error) {
    throw SigningError("Ошибка при хешировании: " + crypto::cryptoCallErrorName(error.code()));
}

}  // namespace

std::string digestStream(const std::function<void(CanonicalSink&)>& produce,
                         const DigestRequest& request,
                         const std::function<void(std::string_view)>& copy) {
    class HashSink final : public CanonicalSink {
    public:
        HashSink(crypto::HashObject& hash, const std::function<void(std::string_view)>& copy)
            : hash_(hash), copy_(copy) {}
        void write(std::string_view bytes) override {
            try {
                hash_.update(asBytes(bytes));
            } catch (const crypto::CryptoError& error) {
                hashingFailed(error);
            }
            if (copy_)
                copy_(bytes);
        }

    private:
        crypto::HashObject& hash_;
        const std::function<void(std::string_view)>& copy_;
    };
    crypto::HashObject hash = newHash(request);
    HashSink sink(hash, copy);
    produce(sink);
    return finishDigest(hash, request);
}

std::string digestFile(const fs::path& file, const DigestRequest& request) {
    std::error_code code;
    if (!fs::is_regular_file(file, code))
        throw SigningError("Файл " + file.string() + " не найден");
    std::uintmax_t size = fs::file_size(file, code);
    if (!code && size >= 2) {
        std::ifstream tail(file, std::ios::binary);
        tail.seekg(static_cast<std::streamoff>(size - 2));
        char last[2] = {};
        tail.read(last, 2);
        tail.close();
        if (last[0] == '\r' && last[1] == '\n')
            fs::resize_file(file, size - 2, code);
    }
    if (code)
        throw SigningError("Файл " + file.string() + ": " + code.message());

    crypto::HashObject hash = newHash(request);
    try {
        std::ifstream stream(file, std::ios::binary);
        char block[512];
        while (stream) {
            stream.read(block, sizeof block);
            std::streamsize got = stream.gcount();
            if (got > 0)
                hash.update(ByteView(reinterpret_cast<const std::uint8_t*>(block),
                                     static_cast<std::size_t>(got)));
        }
        if (stream.bad())
            throw crypto::CryptoError(crypto::error::kFail, "read error");
    } catch (const crypto::CryptoError& error) {
        hashingFailed(error);
    }
    return finishDigest(hash, request);
}

}  // namespace kordon::signature
