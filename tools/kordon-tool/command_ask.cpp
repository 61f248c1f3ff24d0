// kordon-tool ask-reg-no: the outside request to a running Kordon. The
// program answers with the registration number of its journal's current row,
// puts it on the clipboard and closes; the number is printed here as well.
#include <chrono>
#include <ostream>
#include <string>
#include <vector>

#include "Command.h"
#include "ui/app/core/OutsideRequest.h"

namespace kordon::tool {
namespace {

constexpr int kDefaultSeconds = 10;
// The longest wait: a day. The wait is polled in milliseconds held in an
// int, which a longer one would overflow into a wait without end.
constexpr int kMaxSeconds = 24 * 60 * 60;

int runAskRegNo(const Arguments& arguments, std::ostream& out, std::ostream& err) {
    std::string socket = arguments.value("--socket");
    const std::string timeout = arguments.value("--timeout");
    if (!arguments.operands().empty())
        return arguments.usageError(err, "no operands expected");
    int seconds = kDefaultSeconds;
    if (!timeout.empty()) {
        try {
            seconds = std::stoi(timeout);
        } catch (const std::exception&) {
            seconds = 0;
        }
        if (seconds <= 0 || seconds > kMaxSeconds)
            return arguments.usageError(err,
                                        "--timeout takes a whole number of seconds from 1 to " +
                                            std::to_string(kMaxSeconds) + ": " + timeout);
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

const CommandRegistration registration{{
    .name = "ask-reg-no",
    .usage = {"ask-reg-no [--socket PATH] [--timeout SECONDS]"},
    .description = "Asks the running Kordon for the registration number of its journal's current "
                   "row and prints it; the program puts it on the clipboard and closes.",
    .options = {{.name = "--socket",
                 .value = "PATH",
                 .text = "the running program's socket (default: $XDG_RUNTIME_DIR/kordon/"
                         "main-window, else /tmp/kordon-UID/main-window)"},
                {.name = "--timeout",
                 .value = "SECONDS",
                 .text = "how long to wait for the answer, a whole number of seconds from 1 to " +
                         std::to_string(kMaxSeconds) + " (default " +
                         std::to_string(kDefaultSeconds) + ")"}},
    .run = runAskRegNo,
}};

}  // namespace
}  // namespace kordon::tool
