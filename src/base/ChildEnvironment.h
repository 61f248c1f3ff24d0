#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace kordon {

// The environment a program started by this one is given: this process's
// own, without the variables that carry secrets. A container password or a
// gateway token handed to a script through the environment is meant for
// this program only; the canonicalizer or the clipboard helper never needs
// it, and a child could leave it in a log or a crash report.
class ChildEnvironment {
public:
    // The variables that never reach a child.
    static const std::vector<std::string_view>& secretVariables();

    // A copy of the environment as it is now.
    ChildEnvironment();

    ChildEnvironment(const ChildEnvironment&) = delete;
    ChildEnvironment& operator=(const ChildEnvironment&) = delete;

    // The "NAME=VALUE" entries, ended by a null pointer, for posix_spawn;
    // valid while this object lives.
    char** entries() { return pointers_.data(); }

private:
    std::vector<std::string> lines_;
    std::vector<char*> pointers_;
};

}  // namespace kordon
