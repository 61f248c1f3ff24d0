#include "LoopbackServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace kordon::testing {
namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
using KeyPtr = std::unique_ptr<EVP_PKEY, KeyDeleter>;
using CertPtr = std::unique_ptr<X509, CertDeleter>;

void check(bool ok, const char* what) {
    if (!ok)
        throw std::runtime_error(std::string("test CA: ") + what);
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx_nodb(&context);
    X509V3_set_ctx(&context, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    check(extension != nullptr, "extension");
    X509_add_ext(cert, extension, -1);
    X509_EXTENSION_free(extension);
}

CertPtr newCertificate(EVP_PKEY* key, const std::string& commonName, long serial) {
    CertPtr cert(X509_new());
    check(cert != nullptr, "X509_new");
    X509_set_version(cert.get(), 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert.get()), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 86400);
    X509_set_pubkey(cert.get(), key);
    X509_NAME* name = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                               reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1,
                               0);
    return cert;
}

void writeCertificate(X509* cert, const std::filesystem::path& file) {
    BIO* bio = BIO_new_file(file.c_str(), "w");
    check(bio != nullptr, "open certificate file");
    PEM_write_bio_X509(bio, cert);
    BIO_free(bio);
}

void writeKey(EVP_PKEY* key, const std::filesystem::path& file) {
    BIO* bio = BIO_new_file(file.c_str(), "w");
    check(bio != nullptr, "open key file");
    PEM_write_bio_PrivateKey(bio, key, nullptr, nullptr, 0, nullptr, nullptr);
    BIO_free(bio);
}

bool sendAll(int socketHandle, const std::string& bytes) {
    size_t sent = 0;
    while (sent < bytes.size()) {
        ssize_t n = send(socketHandle, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += static_cast<size_t>(n);
    }
    return true;
}

bool canConnect(int port) {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    close(s);
    return ok;
}

}  // namespace

struct TestCertificateAuthority::Impl {
    KeyPtr key;
    CertPtr cert;
    long nextSerial = 2;
};

TestCertificateAuthority::TestCertificateAuthority(std::filesystem::path folder)
    : folder_(std::move(folder)),
      caFile_(folder_ / "test-ca.pem"),
      impl_(std::make_unique<Impl>()) {
    std::filesystem::create_directories(folder_);
    impl_->key.reset(EVP_EC_gen("P-256"));
    check(impl_->key != nullptr, "CA key");
    impl_->cert = newCertificate(impl_->key.get(), "Kordon Test CA", 1);
    X509_set_issuer_name(impl_->cert.get(), X509_get_subject_name(impl_->cert.get()));
    addExtension(impl_->cert.get(), impl_->cert.get(), NID_basic_constraints, "critical,CA:TRUE");
    addExtension(impl_->cert.get(), impl_->cert.get(), NID_key_usage,
                 "critical,keyCertSign,cRLSign");
    addExtension(impl_->cert.get(), impl_->cert.get(), NID_subject_key_identifier, "hash");
    check(X509_sign(impl_->cert.get(), impl_->key.get(), EVP_sha256()) > 0, "sign CA");
    writeCertificate(impl_->cert.get(), caFile_);
}

TestCertificateAuthority::~TestCertificateAuthority() = default;

TestCertificateAuthority::ServerFiles TestCertificateAuthority::issueServerCertificate(
    const std::string& name, const std::vector<std::string>& dnsNames,
    const std::vector<std::string>& ipAddresses) {
    KeyPtr key(EVP_EC_gen("P-256"));
    check(key != nullptr, "server key");
    CertPtr cert = newCertificate(key.get(), name, impl_->nextSerial++);
    X509_set_issuer_name(cert.get(), X509_get_subject_name(impl_->cert.get()));
    std::string alternativeNames;
    for (const auto& dns : dnsNames)
        alternativeNames += (alternativeNames.empty() ? "" : ",") + ("DNS:" + dns);
    for (const auto& ip : ipAddresses)
        alternativeNames += (alternativeNames.empty() ? "" : ",") + ("IP:" + ip);
    addExtension(cert.get(), impl_->cert.get(), NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert.get(), impl_->cert.get(), NID_key_usage, "critical,digitalSignature");
    addExtension(cert.get(), impl_->cert.get(), NID_ext_key_usage, "serverAuth");
    if (!alternativeNames.empty())
        addExtension(cert.get(), impl_->cert.get(), NID_subject_alt_name, alternativeNames);
    check(X509_sign(cert.get(), impl_->key.get(), EVP_sha256()) > 0, "sign server certificate");
    ServerFiles files{folder_ / (name + ".pem"), folder_ / (name + "-key.pem")};
    writeCertificate(cert.get(), files.certificate);
    writeKey(key.get(), files.privateKey);
    return files;
}

std::string SeenRequest::header(const std::string& name) const {
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            return value;
    }
    return {};
}

size_t SeenRequest::headerCount(const std::string& name) const {
    size_t count = 0;
    for (const auto& [key, value] : headers) {
        if (strcasecmp(key.c_str(), name.c_str()) == 0)
            ++count;
    }
    return count;
}

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}

LoopbackServer::LoopbackServer(const std::filesystem::path& certificate,
                               const std::filesystem::path& privateKey)
    : tls_(true),
      server_(std::make_unique<httplib::SSLServer>(certificate.c_str(), privateKey.c_str())) {
    if (!server_->is_valid())
        throw std::runtime_error("TLS server: certificate or key not usable");
}

LoopbackServer::~LoopbackServer() {
    stop();
}

void LoopbackServer::start() {
    // Every request is recorded before its answer is written, so a test that
    // has its answer also sees the request.
    server_->set_post_routing_handler([this](const httplib::Request& request, httplib::Response&) {
        SeenRequest seen{request.method, request.target, {}, request.body};
        for (const auto& [key, value] : request.headers)
            seen.headers.emplace_back(key, value);
        std::lock_guard lock(mutex_);
        seen_.push_back(std::move(seen));
    });
    port_ = server_->bind_to_any_port("127.0.0.1");
    if (port_ <= 0)
        throw std::runtime_error("loopback server: cannot bind");
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    for (int i = 0; i < 500 && !server_->is_running(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

void LoopbackServer::stop() {
    if (thread_.joinable()) {
        server_->stop();
        thread_.join();
    }
}

std::string LoopbackServer::url(const std::string& path, const std::string& host) const {
    return std::string(tls_ ? "https://" : "http://") + host + ":" + std::to_string(port_) + path;
}

std::vector<SeenRequest> LoopbackServer::requests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

size_t LoopbackServer::requestCount() const {
    std::lock_guard lock(mutex_);
    return seen_.size();
}

RawLoopbackServer::RawLoopbackServer(Responder respond) : respond_(std::move(respond)) {
    listenSocket_ = socket(AF_INET, SOCK_STREAM, 0);
    int yes = 1;
    setsockopt(listenSocket_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (bind(listenSocket_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        listen(listenSocket_, 16) != 0) {
        close(listenSocket_);
        throw std::runtime_error("raw loopback server: cannot listen");
    }
    socklen_t length = sizeof address;
    getsockname(listenSocket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { run(); });
}

RawLoopbackServer::~RawLoopbackServer() {
    stopping_ = true;
    if (thread_.joinable())
        thread_.join();
    close(listenSocket_);
}

std::string RawLoopbackServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::vector<std::string> RawLoopbackServer::rawRequests() const {
    std::lock_guard lock(mutex_);
    return seen_;
}

void RawLoopbackServer::run() {
    while (!stopping_) {
        pollfd waiting{listenSocket_, POLLIN, 0};
        if (poll(&waiting, 1, 50) <= 0)
            continue;
        int connection = accept(listenSocket_, nullptr, nullptr);
        if (connection < 0)
            continue;
        std::string raw;
        size_t expected = std::string::npos;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            if (expected == std::string::npos) {
                size_t headEnd = raw.find("\r\n\r\n");
                if (headEnd != std::string::npos) {
                    size_t length = 0;
                    std::istringstream head(raw.substr(0, headEnd));
                    std::string line;
                    while (std::getline(head, line)) {
                        if (strncasecmp(line.c_str(), "Content-Length:", 15) == 0)
                            length = std::stoul(line.substr(15));
                    }
                    expected = headEnd + 4 + length;
                }
            }
            if (expected != std::string::npos && raw.size() >= expected)
                break;
            pollfd readable{connection, POLLIN, 0};
            if (poll(&readable, 1, 50) <= 0)
                continue;
            char buffer[4096];
            ssize_t n = recv(connection, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            raw.append(buffer, static_cast<size_t>(n));
        }
        {
            std::lock_guard lock(mutex_);
            seen_.push_back(raw);
        }
        std::string answer = respond_(raw);
        if (!answer.empty())
            sendAll(connection, answer);
        shutdown(connection, SHUT_RDWR);
        close(connection);
    }
}

int freeLoopbackPort() {
    int s = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    socklen_t length = sizeof address;
    getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
    close(s);
    return ntohs(address.sin_port);
}

ForwardProxy::ForwardProxy(const std::filesystem::path& folder, const std::string& user,
                           const std::string& password)
    : logFile_(folder / "tinyproxy.log") {
    std::filesystem::create_directories(folder);
    port_ = freeLoopbackPort();
    auto configFile = folder / "tinyproxy.conf";
    {
        std::ofstream config(configFile);
        config << "Port " << port_ << "\n"
               << "Listen 127.0.0.1\n"
               << "Timeout 30\n"
               << "MaxClients 16\n"
               << "LogFile \"" << logFile_.string() << "\"\n"
               << "LogLevel Info\n"
               << "Allow 127.0.0.1\n"
               << "DisableViaHeader Yes\n";
        if (!user.empty())
            config << "BasicAuth " << user << " " << password << "\n";
    }
    pid_ = fork();
    if (pid_ == 0) {
        int devNull = open("/dev/null", O_RDWR);
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
        execlp("tinyproxy", "tinyproxy", "-d", "-c", configFile.c_str(),
               static_cast<char*>(nullptr));
        _exit(127);
    }
    if (pid_ < 0)
        throw std::runtime_error("cannot start tinyproxy");
    for (int i = 0; i < 250; ++i) {
        if (canConnect(port_))
            return;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            throw std::runtime_error(
                "tinyproxy ended at start (is it installed? scripts/install-deps): " + logText());
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    throw std::runtime_error("tinyproxy does not listen on its port");
}

ForwardProxy::~ForwardProxy() {
    if (pid_ > 0) {
        kill(pid_, SIGTERM);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

std::string ForwardProxy::logText() const {
    std::ifstream in(logFile_);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

RawRequestParts splitRawRequest(const std::string& raw) {
    RawRequestParts parts;
    size_t headEnd = raw.find("\r\n\r\n");
    std::string head = raw.substr(0, headEnd);
    if (headEnd != std::string::npos)
        parts.body = raw.substr(headEnd + 4);
    size_t start = 0;
    bool first = true;
    while (start <= head.size()) {
        size_t end = head.find("\r\n", start);
        std::string line =
            head.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (first) {
            parts.requestLine = line;
            first = false;
        } else {
            parts.headerLines.push_back(line);
        }
        if (end == std::string::npos)
            break;
        start = end + 2;
    }
    return parts;
}

}  // namespace kordon::testing
