#include "base/ChildEnvironment.h"

#include <algorithm>

extern char** environ;

namespace kordon {

const std::vector<std::string_view>& ChildEnvironment::secretVariables() {
    // The container password of the provider and of the test authority, and
    // the gateway token of the long command-line forms.
    static const std::vector<std::string_view> names{"KORDON_PIN", "KORDON_CA_PIN",
                                                     "KORDON_NEW_PIN", "KORDON_TOKEN"};
    return names;
}

ChildEnvironment::ChildEnvironment() {
    const auto& secrets = secretVariables();
    for (char** entry = environ; entry != nullptr && *entry != nullptr; ++entry) {
        const std::string_view line(*entry);
        const std::string_view name = line.substr(0, line.find('='));
        if (std::find(secrets.begin(), secrets.end(), name) == secrets.end())
            lines_.emplace_back(line);
    }
    pointers_.reserve(lines_.size() + 1);
    for (std::string& line : lines_)
        pointers_.push_back(line.data());
    pointers_.push_back(nullptr);
}

}  // namespace kordon
