#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "ui/app/core/WindowPassword.h"

namespace kordon::ui {
namespace {

// The user is asked whenever someone watches the window, even with a value
// in the environment; only an unattended run takes the environment's, and
// asks when it has none.
TEST(WindowPassword, TheEnvironmentSpeaksOnlyForAnUnattendedRun) {
    struct Case {
        bool unattended;
        std::optional<std::string> environment;
        std::optional<std::string> expected;
        int questions;
    };
    const Case cases[] = {
        {false, "stale", "typed", 1},
        {false, std::nullopt, "typed", 1},
        {true, "scripted", "scripted", 0},
        {true, std::nullopt, "typed", 1},
    };
    for (const Case& c : cases) {
        int questions = 0;
        const std::optional<std::string> password = windowContainerPassword(
            c.unattended, [&] { return c.environment; },
            [&]() -> std::optional<std::string> {
                ++questions;
                return "typed";
            });
        EXPECT_EQ(password, c.expected) << c.unattended << " " << c.environment.value_or("-");
        EXPECT_EQ(questions, c.questions);
    }
}

}  // namespace
}  // namespace kordon::ui
