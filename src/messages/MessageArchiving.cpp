/*
 * Turns a fetched customs message into an archive record and reads such records back as lists and
 * bodies. On the way in, a body is rendered and flattened to plain text, which is stored beside
 * the raw body. On the way out, the two readers ask the archive for all messages of a request and
 * pick or reorder them here. Write errors come back as text, while read errors pass to the caller
 * as exceptions.
 */
#include "messages/MessageArchiving.h"

namespace kordon::messages {

std::string noticeSearchText(const RenderedNotice& notice) {
    std::string text = notice.heading;
    auto line = [&text](const std::string& more) {
        // An empty heading, text or row adds no line, and the first piece gets no line break
        // before it.
        if (more.empty())
            return;
        text += (text.empty() ? "" : "\r\n") + more;
    };
    line(notice.text);
    // A row's cells are joined by tabs, so the cells "12" and "Error" give "12", a tab, "Error".
    for (const auto& cells : notice.grid.rows) {
        std::string row;
        for (std::size_t i = 0; i < cells.size(); ++i)
            row += (i ? "\t" : "") + cells[i];
        line(row);
    }
    return text;
}

std::optional<std::string> archiveMessage(archive::Archive& archive, const std::string& requestId,
                                          const TJsonResponseFiles& row,
                                          const std::optional<std::string>& body) {
    std::string rendered;
    if (body) {
        const RenderedNotice notice = renderNotice(row.ln_type, *body);
        // A body that does not render is still recorded, with empty search text in place of a
        // partial rendering.
        rendered = notice.error.empty() ? noticeSearchText(notice) : std::string();
    }
    try {
        archive.recordMessage({.requestId = requestId,
                               .messageId = row.ln_id,
                               .type = row.ln_type,
                               .date = row.date_of,
                               .body = body,
                               .renderedText = rendered});
    } catch (const archive::ArchiveError& error) {
        return std::string(error.what());
    }
    return std::nullopt;
}

std::vector<TJsonResponseFiles> archivedMessageList(const archive::Archive& archive,
                                                    const std::string& requestId) {
    std::vector<TJsonResponseFiles> rows;
    const std::vector<archive::MessageRow> messages = archive.messagesOf(requestId);
    // The archive's order is reversed here, so its last row comes first in the list.
    for (auto message = messages.rbegin(); message != messages.rend(); ++message)
        rows.push_back(
            {.ln_id = message->messageId, .date_of = message->date, .ln_type = message->type});
    return rows;
}

std::optional<std::string> archivedMessageBody(const archive::Archive& archive,
                                               const std::string& requestId,
                                               const std::string& messageId) {
    // The first row with this identifier decides the result.
    for (const archive::MessageRow& message : archive.messagesOf(requestId))
        if (message.messageId == messageId)
            return message.body;
    return std::nullopt;
}

}  // namespace kordon::messages
