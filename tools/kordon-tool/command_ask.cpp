// kordon-tool ask-reg-no: the outside request to a running Kordon. The
// program answers with the registration number of its journal's current row,
// puts it on the clipboard and closes; the number is printed here as well.
#include <chrono>
#include <ostream>
#include <vector>

#include "Command.h"
#include "ui/core/OutsideRequest.h"

namespace kordon::tool {
namespace {

int runAskRegNo(const std::vector<std::string>& given, std::ostream& out, std::ostream& err) {
    std::vector<std::string> args = given;
    std::string socket = takeOption(args, "--socket");
    const std::string timeout = takeOption(args, "--timeout");
    if (!args.empty()) {
        err << "usage: kordon-tool ask-reg-no [--socket PATH] [--timeout SECONDS]\n";
        return kExitUsage;
    }
    int seconds = 10;
    if (!timeout.empty()) {
        try {
            seconds = std::stoi(timeout);
        } catch (const std::exception&) {
            seconds = 0;
        }
        if (seconds <= 0) {
            err << "--timeout takes a whole number of seconds: " << timeout << "\n";
            return kExitUsage;
        }
    }
    if (socket.empty())
        socket = ui::outsideRequestSocket().string();
    const ui::OutsideAnswer answer =
        ui::askRegistrationNumber(socket, std::chrono::seconds(seconds));
    if (!answer.answered) {
        err << answer.error << "\n";
        return kExitRefused;
    }
    out << answer.registrationNumber << "\n";
    return kExitOk;
}

const CommandRegistration registration{
    {"ask-reg-no", "ask-reg-no [--socket PATH] [--timeout SECONDS]", runAskRegNo}};

}  // namespace
}  // namespace kordon::tool
