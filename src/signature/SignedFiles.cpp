#include "signature/SignedFiles.h"

#include <algorithm>
#include <system_error>

namespace kordon::signature {

namespace fs = std::filesystem;

fs::path signedOutputFolder(const fs::path& source) {
    return source.parent_path() / "Out";
}

fs::path signedOutputFile(const fs::path& source) {
    return signedOutputFolder(source) / (source.stem().string() + ".sgn.xml");
}

SignedFilesList listSignedFiles(const fs::path& source) {
    SignedFilesList list;
    fs::path folder = signedOutputFolder(source);
    std::error_code code;
    if (!fs::is_directory(folder, code))
        return list;
    list.visible = true;
    list.caption = "Директорий с подпис. файлами файлами: " + (folder / "*sgn.xml").string();
    for (const auto& entry : fs::directory_iterator(folder, code)) {
        std::string name = entry.path().filename().string();
        if (entry.is_regular_file() && name.size() >= 7 &&
            name.compare(name.size() - 7, 7, "sgn.xml") == 0)
            list.files.push_back(entry.path());
    }
    std::sort(list.files.begin(), list.files.end());
    return list;
}

int deleteAllSignedFiles(const SignedFilesList& list, Prompts& prompts) {
    if (list.files.empty() ||
        !prompts.confirm(Question::DeleteAllSignedFiles, "Удалить все файлы? ", "Внимание"))
        return 0;
    int deleted = 0;
    for (const fs::path& file : list.files)
        deleted += deleteSignedFile(file) ? 1 : 0;
    return deleted;
}

bool deleteSignedFile(const fs::path& file) {
    if (file.filename().string().find(".sgn.xml") == std::string::npos)
        return false;
    std::error_code ignored;
    return fs::remove(file, ignored);
}

}  // namespace kordon::signature
