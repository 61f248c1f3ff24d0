#pragma once
// "Информация документа": a short summary of the document a journal row
// stands for, read from the source document the gateway keeps for it.

#include <string>
#include <string_view>

#include "base/Prompts.h"
#include "journal/RefreshCountdown.h"
#include "messages/MessageFetch.h"
#include "transport/JournalRecord.h"

namespace kordon::ui {

inline constexpr std::string_view kDocumentInformationCaption = "Информация документа";
inline constexpr std::string_view kInDevelopment = "В разработке...";
inline constexpr std::string_view kSignedMessageInDevelopment =
    "ЭПД в формате P7S.\r\n\r\n В разработке...\r\n\r\n";

// The text shown for a row of type `tipdoc` whose source document is
// `source` (the bytes as received: XML, or a Base64 signed message whose
// content is the XML). The layout is chosen by the type; a type no layout
// knows, or a source that cannot be read, keeps the text in development.
std::string documentInformationText(std::string_view tipdoc, const std::string& source);

// The command: nothing for an empty journal; otherwise fetches the source
// document (message type "0"), shows the summary and starts the refresh
// countdown again.
void showDocumentInformation(const transport::JournalRecord* row, messages::MessageFetch& fetch,
                             Prompts& prompts, journal::RefreshCountdown& countdown);

}  // namespace kordon::ui
