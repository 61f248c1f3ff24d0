#pragma once

// The folders and logs the program keeps for its user alone: made readable by
// their owner only, and never reached through a symbolic link planted where
// the program writes.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kordon {

// Makes `folder` and every missing folder above it, each for its owner only
// (0700), as the XDG base directories ask of the folders they name. A folder
// that is already there keeps its permissions. The reason when one cannot be
// made: "Не удалось создать папку <folder>: <reason>".
std::optional<std::string> makeOwnerFolders(const std::filesystem::path& folder);

// Takes the rights of everybody but the owner from a folder of the program's
// own that the user owns; a symbolic link, somebody else's folder or a
// missing one stays as it is.
void restrictFolderToOwner(const std::filesystem::path& folder);

// A log the program appends to, its owner's alone: a new file is made 0600
// (its missing folders 0700), an existing one of the user loses the rights of
// everybody else. Opening never follows a symbolic link at the file's place
// and takes nothing but the user's own regular file there; what stands there
// otherwise is left untouched and nothing is written.
class OwnerLogFile {
public:
    explicit OwnerLogFile(const std::filesystem::path& file);
    ~OwnerLogFile();
    OwnerLogFile(const OwnerLogFile&) = delete;
    OwnerLogFile& operator=(const OwnerLogFile&) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // Why the file is not open: "Журнал <file> не записан: <reason>", the
    // reason naming a symbolic link, something other than a file, another
    // user's file or the system's own words. Empty while it is open.
    const std::string& failure() const { return failure_; }

    // The first `limit` bytes of the file as it is.
    std::string head(std::size_t limit) const;
    // Empties the file.
    bool clear();
    // Adds `bytes` at the end.
    bool append(std::string_view bytes);

private:
    void refuse(const std::string& reason);

    std::filesystem::path file_;
    int fd_ = -1;
    std::string failure_;
};

}  // namespace kordon
