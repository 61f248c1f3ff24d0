/*
 * Runs the save and clear actions of the proxy form against a real settings file in a temporary
 * folder. The tests hand text fields to storeProxyForm and compare what it leaves behind: the
 * PROXY section on disk, the in-memory proxy_ and the message recorded by prompts_. googletest
 * builds a new fixture for each test, so proxy_ starts empty and the settings file is absent until
 * a test creates it.
 */
#include <gtest/gtest.h>

#include "base/IniFile.h"
#include "base/TextCodec.h"
#include "settings/ProxyForm.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

using testing::ScriptedPrompts;
using testing::TemporaryFolder;

class ProxyFormTest : public ::testing::Test {
protected:
    std::filesystem::path path() const { return folder_.file("Shlagbaum.ini"); }
    // Parses the file anew on every call, so the checks see what reached the disk and not a cached
    // copy.
    IniFile saved() const { return IniFile::load(path()); }

    TemporaryFolder folder_;
    ScriptedPrompts prompts_;
    settings::TProxySettings proxy_;
};

TEST_F(ProxyFormTest, SaveStoresTheFieldsAndSaysSo) {
    settings::ProxyFormFields fields{"proxy.local", "3128", "ivanov", "пароль"};
    ASSERT_TRUE(settings::storeProxyForm(path(), settings::ProxyFormAction::Save, fields, proxy_,
                                         prompts_));
    EXPECT_EQ(proxy_.Server, "proxy.local");
    // The port is text in the form and in the file but a number in memory, so "3128" has to come
    // back as 3128.
    EXPECT_EQ(proxy_.Port, 3128);
    EXPECT_EQ(saved().readString("PROXY", "Port", "?"), "3128");
    EXPECT_EQ(saved().readString("PROXY", "Password", "?"), "пароль");
    ASSERT_EQ(prompts_.messageTexts().size(), 1u);
    EXPECT_EQ(prompts_.lastMessage().text, "Настройки прокси сохранены !");
    EXPECT_EQ(prompts_.lastMessage().caption, "Внимание");
    EXPECT_EQ(prompts_.lastMessage().icon, PromptIcon::Information);
    EXPECT_TRUE(prompts_.lastMessage().topmost);
    EXPECT_EQ(settings::readProxyForm(path()).server, "proxy.local");
}

TEST_F(ProxyFormTest, EmptyPortIsStoredAsZero) {
    settings::ProxyFormFields fields{"proxy.local", "", "", ""};
    ASSERT_TRUE(settings::storeProxyForm(path(), settings::ProxyFormAction::Save, fields, proxy_,
                                         prompts_));
    EXPECT_EQ(saved().readString("PROXY", "Port", "?"), "0");
    EXPECT_EQ(proxy_.Port, 0);
}

TEST_F(ProxyFormTest, ClearEmptiesTheFieldsAndTheFile) {
    settings::ProxyFormFields fields{"proxy.local", "8080", "ivanov", "secret"};
    ASSERT_TRUE(settings::storeProxyForm(path(), settings::ProxyFormAction::Save, fields, proxy_,
                                         prompts_));
    // Clear gets the fields the save has just stored and empties them in place. The port goes from
    // 8080 to "0" in the file, the same value an empty port field gives.
    ASSERT_TRUE(settings::storeProxyForm(path(), settings::ProxyFormAction::Clear, fields, proxy_,
                                         prompts_));
    EXPECT_EQ(fields.server, "");
    EXPECT_EQ(proxy_.Server, "");
    EXPECT_EQ(saved().readString("PROXY", "Server", "?"), "");
    EXPECT_EQ(saved().readString("PROXY", "Port", "?"), "0");
    EXPECT_EQ(prompts_.lastMessage().text, "Настройки прокси очищены !");
}

TEST_F(ProxyFormTest, PortThatIsNotANumberWritesNothing) {
    folder_.write("Shlagbaum.ini", "[PROXY]\r\nServer=old\r\nPort=1\r\n");
    std::string before = folder_.read("Shlagbaum.ini");
    // Trailing letters, no digits, a number too large for a 32-bit int and a space between digits
    // are all refused; a numeric prefix such as the 80 in "80a" is not accepted.
    for (const char* bad : {"80a", "x", "99999999999", "8 0"}) {
        settings::ProxyFormFields fields{"new", bad, "", ""};
        EXPECT_FALSE(settings::storeProxyForm(path(), settings::ProxyFormAction::Save, fields,
                                              proxy_, prompts_))
            << bad;
        EXPECT_EQ(prompts_.lastMessage().caption, "Ошибка");
        EXPECT_EQ(folder_.read("Shlagbaum.ini"), before) << bad;
        // Nothing loads the file into proxy_ here, so an empty Server, and not "old", means the
        // refused form left memory untouched.
        EXPECT_EQ(proxy_.Server, "");
    }
}

}  // namespace
}  // namespace kordon
