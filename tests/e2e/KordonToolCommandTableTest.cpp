// kordon-tool's command table and its parser, over a table of their own: the
// parsing rules, and the faults no command line can reach (a command that
// reads an option its table does not declare, a table the parser could not
// follow), which are refused outright.

#include <gtest/gtest.h>

#include <sstream>

#include "Command.h"

namespace kordon::tool {
namespace {

using Words = std::vector<std::string>;

Command sample(const std::string& name = "sample") {
    return {.name = name,
            .usage = {name + " FILE..."},
            .description = "a command for the parser's tests",
            .options = {{.name = "--value", .value = "V", .text = "a value", .aliases = {"--old"}},
                        {.name = "--flag", .value = "", .text = "a flag"},
                        {.name = "--many", .value = "M", .text = "values", .repeats = true}},
            .run = [](const Arguments&, std::ostream&, std::ostream&) { return kExitOk; }};
}

TEST(CommandTable, ParsesOperandsOptionsAliasesAndRepeats) {
    const Command command = sample();
    const Arguments args(command, {"a", "--old", "v", "--flag", "--many", "1", "b", "--many", "2",
                                   "--", "--value", "-x"});
    EXPECT_EQ(args.operands(), (Words{"a", "b", "--value", "-x"}));
    EXPECT_EQ(args.value("--value"), "v");
    EXPECT_TRUE(args.flag("--flag"));
    EXPECT_EQ(args.values("--many"), (Words{"1", "2"}));
    EXPECT_FALSE(args.helpAsked());

    const Arguments none(command, {"--help"});
    EXPECT_TRUE(none.helpAsked());
    EXPECT_EQ(none.value("--value"), "");
    EXPECT_FALSE(none.flag("--flag"));
    EXPECT_TRUE(none.values("--many").empty());
    EXPECT_TRUE(none.operands().empty());
}

TEST(CommandTable, RefusesWhatTheTableDoesNotAllow) {
    const Command command = sample();
    struct Case {
        Words args;
        std::string message;
    };
    const Case cases[] = {
        {{"a", "--nope"}, "unknown option --nope"},
        {{"--value=v"}, "unknown option --value=v"},
        {{"a", "--value"}, "option --value needs a value V"},
        {{"--old", "--flag"}, "option --old needs a value V"},
        {{"--value", "--"}, "option --value needs a value V"},
        {{"--value", "a", "--old", "b"}, "option --value given more than once"},
        {{"--flag", "--flag"}, "option --flag given more than once"},
    };
    for (const Case& c : cases) {
        try {
            const Arguments parsed(command, c.args);
            ADD_FAILURE() << c.message << ": accepted";
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()), c.message);
        }
    }
}

TEST(CommandTable, AUsageErrorNamesTheCommandTheProblemAndTheUsage) {
    const Command command = sample();
    std::ostringstream err;
    EXPECT_EQ(Arguments(command, {}).usageError(err, "FILE expected"), kExitUsage);
    EXPECT_EQ(err.str(), "kordon-tool sample: FILE expected\nusage: kordon-tool sample FILE...\n");
}

// The code of a command can read only what its table declares, as it
// declares it; anything else is a fault of the program, never of the user.
TEST(CommandTable, ReadingWhatTheTableDoesNotDeclareIsAProgramFault) {
    const Command command = sample();
    const Arguments args(command, {"--value", "v"});
    EXPECT_THROW((void)args.value("--undeclared"), std::logic_error);
    EXPECT_THROW((void)args.flag("--undeclared"), std::logic_error);
    EXPECT_THROW((void)args.value("--old"), std::logic_error) << "the code reads the option's name";
    EXPECT_THROW((void)args.flag("--value"), std::logic_error);
    EXPECT_THROW((void)args.value("--flag"), std::logic_error);
    EXPECT_THROW((void)args.value("--many"), std::logic_error);
    EXPECT_THROW((void)args.values("--value"), std::logic_error);
}

TEST(CommandTable, RefusesATableTheParserCouldNotFollow) {
    struct Case {
        const char* what;
        Command command;
    };
    auto withOption = [](const std::string& name, Option option) {
        Command command = sample(name);
        command.options.push_back(std::move(option));
        return command;
    };
    const std::size_t registered = commandRegistry().size();
    Command noUsage = sample("no-usage");
    noUsage.usage.clear();
    const Case cases[] = {
        {"a single dash", withOption("dash", {.name = "-x", .value = "", .text = "x"})},
        {"--help", withOption("help", {.name = "--help", .value = "", .text = "x"})},
        {"a blank", withOption("blank", {.name = "--a b", .value = "", .text = "x"})},
        {"an equals sign", withOption("equals", {.name = "--a=b", .value = "", .text = "x"})},
        {"a name twice", withOption("twice", {.name = "--flag", .value = "", .text = "x"})},
        {"an alias that is another name",
         withOption("alias",
                    {.name = "--other", .value = "", .text = "x", .aliases = {"--value"}})},
        {"an alias that is not --word",
         withOption("short", {.name = "--other", .value = "", .text = "x", .aliases = {"-o"}})},
        {"no text", withOption("text", {.name = "--other", .value = "", .text = ""})},
        {"no usage", noUsage},
    };
    for (const Case& c : cases)
        EXPECT_THROW(CommandRegistration{c.command}, std::logic_error) << c.what;
    EXPECT_EQ(commandRegistry().size(), registered) << "nothing refused was registered";

    const CommandRegistration once{sample("once")};
    EXPECT_THROW(CommandRegistration{sample("once")}, std::logic_error) << "a command twice";
    EXPECT_EQ(commandRegistry().size(), registered + 1);
}

TEST(CommandTable, FindsTheCommandOfMostWordsAndTheGroupOfAFirstWord) {
    const CommandRegistration one{sample("group one")};
    const CommandRegistration two{sample("group two")};
    const CommandRegistration alone{sample("group")};
    const Command* found = findCommand({"group", "two", "--flag"});
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "group two");
    found = findCommand({"group", "three"});
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->name, "group");
    EXPECT_EQ(findCommand({"groups"}), nullptr);
    EXPECT_EQ(findCommand({}), nullptr);
    std::vector<std::string> group;
    for (const Command* command : commandsStartingWith("group"))
        group.push_back(command->name);
    EXPECT_EQ(group, (Words{"group", "group one", "group two"}));
}

}  // namespace
}  // namespace kordon::tool
