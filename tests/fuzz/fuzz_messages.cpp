// Feeds any bytes to the message list reader, the notice renderer (under
// every type code) and the colour view of what it renders.
#include <cstddef>
#include <cstdint>
#include <string>

#include "messages/MessageFetch.h"
#include "messages/NoticeRenderer.h"

namespace {

void require(bool condition) {
    if (!condition)
        __builtin_trap();
}

constexpr const char* kTypes[] = {"0", "1", "2",  "3",  "4",  "5",  "6",  "7",
                                  "8", "9", "12", "15", "18", "20", "23", "27"};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace kordon::messages;
    if (size == 0)
        return 0;
    // The first byte picks the type code; the rest is the answer's text.
    const std::string type = kTypes[data[0] % (sizeof(kTypes) / sizeof(kTypes[0]))];
    const std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);

    const FilesList files = readFilesList(text);
    require(!files.failure || !files.failure->text.empty());
    for (const MessageRow& row : messageRows(files.rows))
        require(!row.ln_type_name.empty());

    const RenderedNotice notice = renderNotice(type, text);
    if (!notice.error.empty())
        require(notice.text.empty() && notice.grid.rows.empty());
    for (const auto& row : notice.grid.rows)
        require(row.size() == notice.grid.header.size());
    require(notice.protocolShown == !notice.protocolCaption.empty());
    for (const ColouredLine& line : colourLines(notice.text))
        require(line.labelBytes <= line.text.size());
    (void)readCancellationNotice(text);
    return 0;
}
