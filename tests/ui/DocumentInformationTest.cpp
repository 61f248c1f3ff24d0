#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "base/Base64.h"
#include "documents/CustomsDocument.h"
#include "support/TemporaryFolder.h"
#include "ui/main/core/DocumentInformation.h"

namespace kordon::ui {
namespace {

std::string sample(const std::string& name) {
    return testing::readFileBytes(testing::testDataDir() / "documents" / name);
}

// Each layout over a real sample of its kind, the text exactly as shown.
TEST(DocumentInformationTest, LayoutsByTypeOverTheSamples) {
    struct Case {
        const char* tipdoc;
        const char* sample;
        std::string expected;
    };
    const std::string eecTail =
        "\r\n\r\nДЕКЛАРАНТ:          КОВАЛЕВИЧ"
        "\r\nДАТА ОФОРМЛЕНИЯ:  03.07.2024 ";
    const Case cases[] = {
        // The goods count of a declaration.
        {"ЭГТД", "goods-declaration-r055.xml",
         "ТИП ДОКУМЕНТА:   ЭГТД\r\n\r\nТИП ДЕКЛАРАЦИИ:     ИМ  40  00\r\nКОЛ-ВО ТОВАРОВ:   4" +
             eecTail + "\r\nИСХ №:                 2407-0153"},
        // A correction counts casdo:GDCGoodsQuantity.
        {"ЭКДТ", "goods-declaration-correction-r055.xml",
         "ТИП ДОКУМЕНТА:   ЭКДТ\r\n\r\nТИП ДЕКЛАРАЦИИ:     ИМ  40  00\r\nКОЛ-ВО ТОВАРОВ:   2"
         "\r\n\r\nДЕКЛАРАНТ:          КОВАЛЕВИЧ\r\nДАТА ОФОРМЛЕНИЯ:  12.07.2024 "
         "\r\nИСХ №:                 2407-0153-К1"},
        {"ЭСД", "statistical-declaration.xml",
         "ТИП ДЕКЛАРАЦИИ:     ЭК  ЭК\r\nКОЛ-ВО ТОВАРОВ:   3\r\n\r\nДЕКЛАРАНТ:          ЯНУШКЕВИЧ"
         "\r\nДАТА ОФОРМЛЕНИЯ:  05.07.2024 \r\nИСХ №:                 СД-0088/07"},
        // The last item ordinal of the document is the count.
        {"ЭДТС", "customs-value-declaration-r038-form1.xml",
         "ТИП ДОКУМЕНТА:   ЭДТС\r\n\r\nТИП ДТС:   1 Метод  1\r\nКОЛ-ВО ТОВАРОВ:   4" + eecTail +
             "\r\nИСХ №:                 ДТС1-2407-0153"},
        // A type no layout knows keeps the text in development.
        {"ХХХ", "goods-declaration-r055.xml", "В разработке..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tipdoc);
        EXPECT_EQ(documentInformationText(c.tipdoc, sample(c.sample)), c.expected);
    }
}

TEST(DocumentInformationTest, EpdPackageListsItsFilesAndRequirements) {
    const std::string text = documentInformationText("БД44", sample("epd-archive-request.xml"));
    EXPECT_EQ(text.rfind(" ЭПД     (ЭЛЕКТРОННЫЕ ПРИЛАГАЕМЫЕ ДОКУМЕНТЫ)\r\n\r\n"
                         "Тип документа: ПЕРВИЧНЫЙ"
                         "\r\nРег.№ док-та, к которому относится ЭПД:   06536/030724/0012345"
                         "\r\n\r\nКол-во документов : ",
                         0),
              0u)
        << text;
    EXPECT_NE(text.find("\r\nИмя файла Контракт EW-BY-2023-117.pdf"), std::string::npos);

    const std::string requirement =
        "<DocumentsArchiveRequirement><RegNumber>R-1</RegNumber><Files>"
        "<Document><Name>a.pdf</Name><Requirement>17</Requirement></Document>"
        "<Document><Name>b.tif</Name></Document></Files></DocumentsArchiveRequirement>";
    EXPECT_EQ(documentInformationText("БД44", requirement),
              " ЭПД     (ЭЛЕКТРОННЫЕ ПРИЛАГАЕМЫЕ ДОКУМЕНТЫ)\r\n\r\n"
              "Тип документа:  В ОТВЕТ НА ТРЕБОВАНИЕ "
              "\r\nРег.№ док-та, к которому относится ЭПД:   R-1"
              "\r\n\r\nКол-во документов : 2"
              "\r\nИмя файла a.pdf\r\nНомер требования 17\r\nИмя файла b.tif");
}

TEST(DocumentInformationTest, PrefixesAndRepeatsAndSignedMessages) {
    // The prefix is part of the name; a repeated element shows the later text.
    const std::string declaration =
        "<d xmlns:casdo='urn:a' xmlns:x='urn:a'><x:SigningDate>2024-01-01</x:SigningDate>"
        "<casdo:InternalDocId>1</casdo:InternalDocId><casdo:InternalDocId>2</casdo:InternalDocId>"
        "<X509SerialNumber>4A0F</X509SerialNumber></d>";
    // A kind without a procedure shows the kind once.
    EXPECT_EQ(documentInformationText("ОДТ",
                                      "<d xmlns:casdo='urn:a'><casdo:DeclarationKindCode>ЭК"
                                      "</casdo:DeclarationKindCode></d>"),
              "ТИП ДОКУМЕНТА:   ОДТ\r\n\r\nТИП ДЕКЛАРАЦИИ:     ЭК");
    EXPECT_EQ(documentInformationText("РС", declaration),
              "ТИП ДОКУМЕНТА:   РС\r\n\r\nТИП ДЕКЛАРАЦИИ:   "
              "\r\nИСХ №:                 2\r\n\r\n\r\nСертификат:         4A0F");

    // A signed message whose content is a declaration: the content is read.
    const std::string content = sample("goods-declaration-r055.xml");
    documents::setSignedMessageOpener([](const std::string& text) {
        const Bytes bytes = decodeBase64(text);
        return std::string(bytes.begin(), bytes.end());
    });
    const std::string message = encodeBase64CryptoApi(content);
    EXPECT_EQ(documentInformationText("ЭГТД", message), documentInformationText("ЭГТД", content));
    // ... and with a type no layout knows, the signed-message text stays.
    EXPECT_EQ(documentInformationText("ХХХ", message),
              "ЭПД в формате P7S.\r\n\r\n В разработке...\r\n\r\n");
    documents::setSignedMessageOpener(nullptr);
    // Without anything to open it with: the same text, nothing read.
    EXPECT_EQ(documentInformationText("ЭГТД", message),
              "ЭПД в формате P7S.\r\n\r\n В разработке...\r\n\r\n");
    // An answer that is no document at all.
    EXPECT_EQ(documentInformationText("ЭГТД", ""), "В разработке...");
    EXPECT_EQ(documentInformationText("ЭГТД", "<broken"), "В разработке...");
}

}  // namespace
}  // namespace kordon::ui
