#pragma once

// Where a signing run puts the signed copy of a file, and the signing
// window's list of the signed copies beside it.

#include <filesystem>
#include <string>
#include <vector>

#include "base/Prompts.h"

namespace kordon::signature {

// "<folder>/Out" and "<folder>/Out/<name>.sgn.xml" for a source file.
std::filesystem::path signedOutputFolder(const std::filesystem::path& source);
std::filesystem::path signedOutputFile(const std::filesystem::path& source);

// The signed-files list of the signing window for a source file.
struct SignedFilesList {
    bool visible = false;  // the output folder exists
    std::string caption;  // "Директорий с подпис. файлами файлами: <folder>/*sgn.xml"
    std::vector<std::filesystem::path> files;  // "*sgn.xml" entries, by name
};
SignedFilesList listSignedFiles(const std::filesystem::path& source);
// "Удалить все ": asks, then deletes every listed ".sgn.xml" file; returns how many.
int deleteAllSignedFiles(const SignedFilesList& list, Prompts& prompts);
// "Удалить файл": deletes the file when its name holds ".sgn.xml".
bool deleteSignedFile(const std::filesystem::path& file);

}  // namespace kordon::signature
