#include <gtest/gtest.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <set>
#include <sstream>

#include "base/AtomicFile.h"
#include "base/ConsolePrompts.h"
#include "base/Secret.h"
#include "base/StreamRead.h"
#include "support/TemporaryFolder.h"

namespace kordon {
namespace {

namespace fs = std::filesystem;
using testing::TemporaryFolder;

// Questions are answered by their identifier: the consent given for one
// question never answers another, whatever the texts say.
TEST(ConsolePrompts, AnswersOnlyTheQuestionsConsentedTo) {
    std::ostringstream out;
    ConsolePrompts prompts(out, {Question::ConfirmSend});
    EXPECT_TRUE(prompts.confirm(Question::ConfirmSend, "Отправить?", "Внимание"));
    EXPECT_FALSE(prompts.confirm(Question::DeleteAllSignedFiles, "Отправить?", "Внимание"));
    EXPECT_FALSE(prompts.confirm(Question::None, "Отправить?", "Внимание"));
    EXPECT_EQ(prompts.show({.text = "?",
                            .caption = "Внимание",
                            .buttons = PromptButtons::OkCancel,
                            .question = Question::ForgetGatewayCredentials}),
              PromptAnswer::Cancel);
    EXPECT_EQ(prompts.show({.text = "?",
                            .caption = "Внимание",
                            .buttons = PromptButtons::YesNoCancel,
                            .question = Question::ConfirmSend}),
              PromptAnswer::Yes);

    ConsolePrompts silent(out);
    EXPECT_FALSE(silent.confirm(Question::ConfirmSend, "Отправить?", "Внимание"));
}

// A headless run names its consent in an environment variable.
TEST(ConsolePrompts, ConsentIsReadFromAListOfIdentifiers) {
    EXPECT_EQ(questionsNamed("ConfirmSend"), std::set<Question>{Question::ConfirmSend});
    EXPECT_EQ(questionsNamed(" ConfirmSend , ReplaceExistingFile,,confirmsend,Nonsense"),
              (std::set<Question>{Question::ConfirmSend, Question::ReplaceExistingFile}));
    EXPECT_TRUE(questionsNamed("").empty());
    EXPECT_TRUE(questionsNamed("None").empty()) << "a message is not a question";
    std::ostringstream out;
    ConsolePrompts prompts(out, questionsNamed("ContinueWithoutUpdate"));
    EXPECT_TRUE(prompts.confirm(Question::ContinueWithoutUpdate, "?", "Предупреждение"));
    EXPECT_FALSE(prompts.confirm(Question::ConfirmSend, "?", "Внимание"));
}

TEST(ConsolePrompts, PrintsCaptionAndLinesAndAsksNothing) {
    std::ostringstream out;
    ConsolePrompts prompts(out);
    prompts.inform("ДОКУМЕНТ ПОДПИСАН!\r\n\r\nИмя файла", "Информация", PromptIcon::Information);
    prompts.inform("без заголовка", "", PromptIcon::None);
    EXPECT_EQ(out.str(), "Информация: ДОКУМЕНТ ПОДПИСАН!\n\nИмя файла\nбез заголовка\n");

    out.str("");
    EXPECT_FALSE(prompts.askText("Отзыв", "Причина", ""));
    EXPECT_FALSE(prompts.askSecret("Kordon", "Пароль:"));
    prompts.setSecretSource("set KORDON_PIN");
    EXPECT_FALSE(prompts.askSecret("Kordon", "Пароль:"));
    EXPECT_FALSE(prompts.chooseOpenFile({}));
    EXPECT_FALSE(prompts.chooseSaveFile({}));
    EXPECT_FALSE(prompts.chooseFolder("", ""));
    EXPECT_EQ(out.str(),
              "Причина (not asked on the command line)\nПароль:\nПароль: (set KORDON_PIN)\n");
}

std::size_t filesIn(const fs::path& folder) {
    std::size_t count = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder))
        ++count;
    return count;
}

mode_t permissionsOf(const fs::path& file) {
    struct stat status {};
    EXPECT_EQ(::stat(file.c_str(), &status), 0);
    return status.st_mode & 0777;
}

TEST(AtomicFile, WritesThePiecesWholeAndLeavesNothingElse) {
    TemporaryFolder folder;
    const fs::path file = folder.file("out.xml");
    writeFileAtomically(file, {"<a>", "", "текст", "</a>\r\n"});
    EXPECT_EQ(folder.read("out.xml"), "<a>текст</a>\r\n");
    writeFileAtomically(file, std::string_view("short"));
    EXPECT_EQ(folder.read("out.xml"), "short");
    const Bytes bytes{0x00, 0xFF, 0x0D, 0x0A};
    writeFileAtomically(file, ByteView(bytes));
    EXPECT_EQ(folder.read("out.xml"), std::string("\x00\xFF\r\n", 4));
    EXPECT_EQ(filesIn(folder.path()), 1u) << "no temporary file stays behind";
}

TEST(AtomicFile, AFailureLeavesTheTargetAsItWas) {
    TemporaryFolder folder;
    EXPECT_THROW(writeFileAtomically(folder.file("no/such/folder/out.xml"), "x"), FileWriteError);
    // The target is a folder: the rename fails, the folder and its content stay.
    const fs::path target = folder.file("taken");
    folder.write("taken/inside.txt", "kept");
    try {
        writeFileAtomically(target, "new");
        ADD_FAILURE() << "a folder was replaced by a file";
    } catch (const FileWriteError& error) {
        EXPECT_EQ(std::string(error.what()), "Не удалось сохранить файл " + target.string());
    }
    EXPECT_EQ(folder.read("taken/inside.txt"), "kept");
    EXPECT_EQ(filesIn(folder.path()), 1u) << "the temporary file is removed";
}

TEST(AtomicFile, AWriterInPartsReplacesOnlyWhenCommitted) {
    TemporaryFolder folder;
    folder.write("scan.pdf", "old");
    const fs::path target = folder.file("scan.pdf");
    {
        AtomicFileWriter writer(target);
        writer.write("half of ");
        EXPECT_EQ(folder.read("scan.pdf"), "old") << "nothing shows before the commit";
        // Goes without commit, as an extraction stopped by a refused entry does.
    }
    EXPECT_EQ(folder.read("scan.pdf"), "old");
    EXPECT_EQ(filesIn(folder.path()), 1u) << "the abandoned temporary file is removed";
    {
        AtomicFileWriter writer(target);
        writer.write("new ");
        writer.write("");
        writer.write("scan");
        writer.commit();
    }
    EXPECT_EQ(folder.read("scan.pdf"), "new scan");
    EXPECT_EQ(filesIn(folder.path()), 1u);
}

TEST(AtomicFile, AccessOfNewAndExistingFiles) {
    TemporaryFolder folder;
    const fs::path keys = folder.file("key");
    writeFileAtomically(keys, "secret", FileAccess::OwnerOnly);
    EXPECT_EQ(permissionsOf(keys), 0600u);

    const fs::path settings = folder.file("Shlagbaum.ini");
    writeFileAtomically(settings, "[A]", FileAccess::OwnerOnlyWhenNew);
    EXPECT_EQ(permissionsOf(settings), 0600u);
    fs::permissions(settings,
                    fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    writeFileAtomically(settings, "[B]", FileAccess::OwnerOnlyWhenNew);
    EXPECT_EQ(permissionsOf(settings), 0640u) << "an existing file keeps its permissions";
    writeFileAtomically(settings, "[C]", FileAccess::OwnerOnly);
    EXPECT_EQ(permissionsOf(settings), 0600u);
}

TEST(Secret, WipesWhatItHeld) {
    std::array<std::uint8_t, 4> key{1, 2, 3, 4};
    wipeSecret(key);
    EXPECT_EQ(key, (std::array<std::uint8_t, 4>{}));
    std::string password = "1234";
    wipeSecret(password);
    EXPECT_EQ(password, std::string(4, '\0')) << "the characters go, the length stays";

    const Secret<std::string> held(std::string("пароль"));
    EXPECT_EQ(held.value(), "пароль");
}

// Whole streams of every size around the reader's block of 64 KiB.
TEST(StreamRead, ReadsEveryByteAroundTheBlockSize) {
    for (std::size_t size : {0u, 1u, 65535u, 65536u, 65537u, 200000u}) {
        SCOPED_TRACE(size);
        std::string bytes(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            bytes[i] = static_cast<char>((i * 131 + size) & 0xFF);
        std::istringstream in(bytes);
        EXPECT_EQ(readAll(in), bytes);
        EXPECT_FALSE(in.bad());
    }
}

TEST(ConsolePrompts, ConsoleLinesEndWithLineFeedsOnly) {
    EXPECT_EQ(consoleLines("a\r\nb\r\n"), "a\nb\n");
    EXPECT_EQ(consoleLines("\r\r\n\n\r"), "\r\n\n\r");
    EXPECT_EQ(consoleLines(""), "");
}

}  // namespace
}  // namespace kordon
