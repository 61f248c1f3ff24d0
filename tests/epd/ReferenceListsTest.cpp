#include <gtest/gtest.h>

#include "base/TextCodec.h"
#include "epd/ReferenceLists.h"
#include "support/ScriptedPrompts.h"
#include "support/TemporaryFolder.h"

namespace kordon::testing {
namespace {

using epd::ReferenceList;

TEST(ReferenceLists, ReadsWindows1251AndUtf8Alike) {
    const std::string utf8 =
        "06611;Таможенный пост \"Брест-Западный\"\r\n\r\n06650;\"Минск; ЦЭД\";x\n";
    for (const std::string& bytes : {utf8, utf8ToWindows1251(utf8), "\xEF\xBB\xBF" + utf8}) {
        auto rows = epd::readReferenceList(bytes);
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].code(), "06611");
        EXPECT_EQ(rows[0].name(), "Таможенный пост \"Брест-Западный\"");
        EXPECT_EQ(rows[1].name(), "Минск; ЦЭД");
        EXPECT_EQ(rows[1].fields.size(), 3u);
    }
    EXPECT_THROW(epd::readReferenceList("\xEF\xBB\xBF\xC0\xC1"), epd::ReferenceListError);
    EXPECT_TRUE(epd::readReferenceList("").empty());
}

TEST(ReferenceLists, MissingFilesWarnAndKeepTheField) {
    struct Case {
        ReferenceList list;
        std::string warning;
    };
    TemporaryFolder folder;
    const Case cases[] = {
        {ReferenceList::DocumentKinds,
         "ОТСУТСТВУЕТ СПРАВОЧНИК \r\n\r\n" + (folder.path() / "NSI_TS_DOC_TAM_OFR.csv").string()},
        {ReferenceList::CustomsDocumentTypes,
         "ОТСУТСТВУЕТ СПРАВОЧНИК  ТИПОВ ТАМОЖЕННЫХ ДОКУМЕНТОВ.\r\n\r\n" +
             (folder.path() / "PDTipDoc.csv").string()},
        {ReferenceList::CustomsPosts, "ОТСУТСТВУЕТ СПРАВОЧНИК ПТО.\r\n\r\nОБНОВИТЕ ПРОГРАММУ."},
    };
    for (const auto& c : cases) {
        ScriptedPrompts prompts;
        std::string field = "old";
        bool opened = false;
        EXPECT_FALSE(epd::pickInto(field, folder.path(), c.list, prompts,
                                   [&](const std::string&, const std::vector<epd::ReferenceRow>&) {
                                       opened = true;
                                       return std::optional<epd::PickedCell>();
                                   }));
        EXPECT_EQ(field, "old");
        EXPECT_FALSE(opened);
        EXPECT_EQ(prompts.lastMessage().text, c.warning);
        EXPECT_EQ(prompts.lastMessage().caption, "Предупреждение");
    }
}

TEST(ReferenceLists, PickersTakeTheCodeAndCancelKeepsTheField) {
    TemporaryFolder folder;
    folder.write("NSI_TS_DOC_TAM_OFR.csv",
                 utf8ToWindows1251("01011;Контракт\r\n09031;Документ об оплате\r\n"));
    folder.write("pto.csv", utf8ToWindows1251("06611;Брест\r\n06650;Минск\r\n"));
    ScriptedPrompts prompts;
    std::string field;
    std::string title;
    ASSERT_TRUE(epd::pickInto(field, folder.path(), ReferenceList::DocumentKinds, prompts,
                              [&](const std::string& t, const std::vector<epd::ReferenceRow>&) {
                                  title = t;
                                  return std::optional<epd::PickedCell>({1, 1});
                              }));
    EXPECT_EQ(field, "09031");
    EXPECT_EQ(title, "Виды документов и сведений");

    // The post picker takes the cell left of the selected name.
    std::string post = "06611";
    ASSERT_TRUE(epd::pickInto(post, folder.path(), ReferenceList::CustomsPosts, prompts,
                              [](const std::string&, const std::vector<epd::ReferenceRow>&) {
                                  return std::optional<epd::PickedCell>({1, 1});
                              }));
    EXPECT_EQ(post, "06650");
    EXPECT_FALSE(epd::pickInto(post, folder.path(), ReferenceList::CustomsPosts, prompts,
                               [](const std::string&, const std::vector<epd::ReferenceRow>&) {
                                   return std::optional<epd::PickedCell>();
                               }));
    EXPECT_EQ(post, "06650");

    epd::DocumentKindsLookup lookup;
    ASSERT_TRUE(lookup.load(folder.path(), prompts));
    EXPECT_EQ(lookup.nameOf("09031"), "Документ об оплате");
    EXPECT_EQ(lookup.nameOf("01011"), "Контракт");  // the first line counts too
    EXPECT_EQ(lookup.nameOf("99999"), "");
}

}  // namespace
}  // namespace kordon::testing
