// kordon-signing-service-stand --provider-root ROOT [--port N] [--cert SERIAL] [--error CODE]
//                              [--forge changed-content|other-certificate]
//   The local signing service's stand-in on 127.0.0.1: prints its base URL as
//   its first line and serves until it is stopped (SIGINT or SIGTERM). The
//   key container's password comes from KORDON_PIN. With --error every
//   signing request answers with that code of the service's error table.
//   With --forge it plays a hostile service: it signs a copy of the data with
//   one digit changed, or signs with a key and certificate of its own.
#include <pthread.h>
#include <signal.h>

#include <iostream>
#include <string>
#include <vector>

#include "signing-service-stand/SigningServiceStand.h"

namespace {

int usage() {
    std::cerr << "usage: kordon-signing-service-stand --provider-root ROOT [--port N] "
                 "[--cert SERIAL] [--error CODE] [--forge changed-content|other-certificate]\n";
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    kordon::stand::SigningServiceOptions options;
    try {
        for (std::size_t i = 0; i < args.size(); i += 2) {
            if (i + 1 >= args.size())
                return usage();
            const std::string& value = args[i + 1];
            if (args[i] == "--provider-root")
                options.providerRoot = value;
            else if (args[i] == "--port")
                options.port = std::stoi(value);
            else if (args[i] == "--cert")
                options.certificateSerial = value;
            else if (args[i] == "--error")
                options.errorCode = std::stoi(value);
            else if (args[i] == "--forge" && value == "changed-content")
                options.forgery = kordon::stand::ServiceForgery::ChangedContent;
            else if (args[i] == "--forge" && value == "other-certificate")
                options.forgery = kordon::stand::ServiceForgery::OtherCertificate;
            else
                return usage();
        }
    } catch (const std::exception&) {
        return usage();
    }
    if (options.providerRoot.empty() || options.port < 0 || options.port > 65535)
        return usage();
    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);
    try {
        kordon::stand::SigningServiceStand stand(options);
        stand.start();
        std::cout << stand.baseUrl() << std::endl;
        int received = 0;
        sigwait(&signals, &received);
        stand.stop();
    } catch (const std::exception& error) {
        std::cerr << "kordon-signing-service-stand: " << error.what() << "\n";
        return 1;
    }
    return 0;
}
