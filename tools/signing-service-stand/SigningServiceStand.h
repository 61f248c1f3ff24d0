#pragma once
// The stand-in of the local signing service: an HTTP server on the loopback
// address that takes the five operations of the service ("sign", "sign_kta",
// "sign_kta_cms_ac", "sign_cms_ac", "sign_kta_cms"), signs with a key
// container of the software provider (the "kta" operations sign as the
// identification card would, with the same key) and answers with the named
// fields: "cms" or "sig" (Base64 of a CMS signed-data message) or "cok"
// (Base64 of the certificate). For tests an error code of the service's
// table can be chosen: every signing request then answers with it.

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/Bytes.h"

namespace httplib {
class Server;
}

namespace kordon::stand {

// How a hostile service's answers are played, for the tests of the
// program's check of the answer.
enum class ServiceForgery {
    None,
    ChangedContent,    // signs a copy of the data with one digit changed
    OtherCertificate,  // signs the data with a key and certificate of its own
};

struct SigningServiceOptions {
    std::filesystem::path providerRoot;  // the software provider's root
    int port = 0;                        // 0: any free port
    std::string certificateSerial;       // hexadecimal; empty: the first certificate with a key
    std::optional<int> errorCode;        // answer every signing request with this error
    ServiceForgery forgery = ServiceForgery::None;
};

// The data with its first digit changed ('0' becomes '1', any other digit
// '0'); the data as it is when it holds none.
Bytes withOneDigitChanged(Bytes data);

struct ServiceAnswer {
    int status = 200;
    std::string body;  // JSON
};

// The HTTP status of an error code of the service's table: 400 for a request
// the service cannot read, 500 for everything else.
int errorStatus(int code);

class SigningServiceStand {
public:
    explicit SigningServiceStand(SigningServiceOptions options);
    ~SigningServiceStand();
    SigningServiceStand(const SigningServiceStand&) = delete;
    SigningServiceStand& operator=(const SigningServiceStand&) = delete;

    // Binds 127.0.0.1 and serves on a thread of its own. Throws std::runtime_error.
    void start();
    void stop();
    // "http://127.0.0.1:<port>/"
    std::string baseUrl() const;

    // Every later signing request answers with this error code (nullopt: none).
    void failWith(std::optional<int> code);
    // Every later signing request is answered as `forgery` says.
    void forge(ServiceForgery forgery);

    // One request of an operation, as the server hands it over.
    ServiceAnswer handle(const std::string& operation, const std::string& body);

private:
    SigningServiceOptions options_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::optional<int> errorCode_;
    ServiceForgery forgery_ = ServiceForgery::None;
};

}  // namespace kordon::stand
