#include "signature/ExternalCanonicalizer.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "base/ChildEnvironment.h"
#include "base/TextCase.h"

namespace kordon::signature {

namespace {

constexpr const char* kCaptionError = "Ошибка";

// What the program wrote to its error stream, as one line at most 500 bytes long.
std::string firstLine(std::string text) {
    std::string_view trimmed = trimBlanks(text);
    std::string line(trimmed.substr(0, trimmed.find_first_of("\r\n")));
    if (line.size() > 500)
        line.resize(500);
    return line;
}

}  // namespace

std::filesystem::path externalCanonicalizerPath(const InstallDir& installDir) {
#ifdef _WIN32
    return installDir.file("CanonXmlWF2.exe");
#else
    return installDir.file("CanonXmlWF2");
#endif
}

std::string externalCanonicalizerFailure(const std::filesystem::path& program,
                                         const std::filesystem::path& input,
                                         const std::filesystem::path& output) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(program, error)) {
        return "Отсутствует программа" + program.string();
    }
    const std::string commandLine = program.string() + " " + input.string() + " " + output.string();
    std::filesystem::remove(output, error);

    // The names go to the program as arguments of their own: no shell ever
    // sees them.
    std::string programText = program.string();
    std::string inputText = input.string();
    std::string outputText = output.string();
    std::vector<char*> argv{programText.data(), inputText.data(), outputText.data(), nullptr};

    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        return "Программа " + commandLine + " не найдена";
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDERR_FILENO);
    pid_t child = 0;
    ChildEnvironment childEnvironment;
    int started = posix_spawn(&child, programText.c_str(), &actions, nullptr, argv.data(),
                              childEnvironment.entries());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);
    if (started != 0) {
        close(pipeEnds[0]);
        return "Программа " + commandLine + " не найдена";
    }
    std::string errors;
    char buffer[4096];
    while (true) {
        ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got > 0) {
            if (errors.size() < 65536)
                errors.append(buffer, static_cast<std::size_t>(got));
            continue;
        }
        if (got < 0 && errno == EINTR)
            continue;
        break;
    }
    close(pipeEnds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    const bool exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!exitedCleanly || !std::filesystem::is_regular_file(output, error)) {
        std::string text = "Программа " + commandLine + " завершилась с ошибкой";
        if (WIFEXITED(status))
            text += " (код " + std::to_string(WEXITSTATUS(status)) + ")";
        std::string reason = firstLine(errors);
        if (!reason.empty())
            text += ": " + reason;
        std::filesystem::remove(output, error);
        return text;
    }
    return {};
}

bool runExternalCanonicalizer(const std::filesystem::path& program,
                              const std::filesystem::path& input,
                              const std::filesystem::path& output, Prompts& prompts) {
    const std::string failure = externalCanonicalizerFailure(program, input, output);
    if (!failure.empty())
        prompts.inform(failure, kCaptionError, PromptIcon::Error);
    return failure.empty();
}

}  // namespace kordon::signature
