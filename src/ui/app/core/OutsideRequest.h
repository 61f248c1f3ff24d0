#pragma once
// The outside request to the main window: another program of the suite asks
// the running program for the registration number of the journal's current
// row. The program puts it on the clipboard, answers it and closes. The
// request travels over a local socket that only the user who runs the
// program can reach.

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kordon::ui {

// The one request: a line with this word.
inline constexpr std::string_view kRegistrationNumberRequest = "REG_NO";

// The main window's socket: "kordon/main-window" in the user's runtime folder
// ($XDG_RUNTIME_DIR), or in "/tmp/kordon-<uid>" when there is none.
std::filesystem::path outsideRequestSocket();

// Checks that the socket's folder is a folder (not a symbolic link) of this
// user that nobody else can enter; the refusal's text when it cannot be used.
// The folder in /tmp can be made by anybody before the program runs, so a
// socket in a folder that fails the check is never listened on or asked.
std::optional<std::string> checkOutsideRequestFolder(const std::filesystem::path& socket);

// Makes the socket's folder (owner only) when it is missing and checks it
// (checkOutsideRequestFolder); the refusal's text when it cannot be used.
std::optional<std::string> prepareOutsideRequestFolder(const std::filesystem::path& socket);

// The caller's side: asks the program listening on `socket` for the current
// row's registration number; the socket's folder must pass the check first.
struct OutsideAnswer {
    bool answered = false;
    std::string registrationNumber;  // empty when the journal has no current row
    std::string error;               // why there is no answer
};
OutsideAnswer askRegistrationNumber(const std::filesystem::path& socket,
                                    std::chrono::milliseconds timeout);

}  // namespace kordon::ui
