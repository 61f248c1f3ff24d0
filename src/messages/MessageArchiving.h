#pragma once
// Customs messages into the archive: each row of a request's message list
// and each body fetched, with the notice's text as the message window
// renders it (the words the archive's search finds), and back out of it
// when the gateway cannot be reached.

#include <optional>
#include <string>
#include <vector>

#include "archive/Archive.h"
#include "messages/MessageFetch.h"
#include "messages/NoticeRenderer.h"

namespace kordon::messages {

// The searchable text of a rendered notice: its heading, its text and its
// protocol's rows, one per line.
std::string noticeSearchText(const RenderedNotice& notice);

// Keeps one message of the request: its list row and, when fetched, its body
// with its rendered text. The reason when it could not be written.
std::optional<std::string> archiveMessage(archive::Archive& archive, const std::string& requestId,
                                          const TJsonResponseFiles& row,
                                          const std::optional<std::string>& body);

// The message list of a request as the archive keeps it, newest first as the
// gateway lists it.
std::vector<TJsonResponseFiles> archivedMessageList(const archive::Archive& archive,
                                                    const std::string& requestId);
// A message's body kept by the archive.
std::optional<std::string> archivedMessageBody(const archive::Archive& archive,
                                               const std::string& requestId,
                                               const std::string& messageId);

}  // namespace kordon::messages
