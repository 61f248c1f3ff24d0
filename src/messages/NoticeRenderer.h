#pragma once
// Turns one customs message (its XML text and its type code from the message
// list) into what the message window shows: the notice's name, a text of
// labelled lines ("label = value", lines joined by CR LF) and, for a notice
// that carries a format-and-logic control protocol or a list of decisions on
// goods, the grid of its entries.

#include <string>
#include <string_view>
#include <vector>

namespace kordon::messages {

// The grid of the protocol page: the control protocol (8 columns) or, for the
// results of a review of preliminary information, the decisions (2 columns).
struct ProtocolGrid {
    enum class Kind { Protocol, Decisions };
    Kind kind = Kind::Protocol;
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;  // each as wide as the header

    static ProtocolGrid protocol();
    static ProtocolGrid decisions();
    friend bool operator==(const ProtocolGrid&, const ProtocolGrid&) = default;
};

struct RenderedNotice {
    std::string heading;  // the notice's name; empty for a type without rendering
    std::string text;     // CR LF between lines
    ProtocolGrid grid = ProtocolGrid::protocol();
    // "Протокол форматно-логического контроля (2)"; shown on the protocol
    // page, its tab and the button at the foot of the text page.
    std::string protocolCaption;
    bool protocolShown = false;  // the protocol page's tab and the foot panel
    // The message is the source document: it may be shown only after the
    // source document access check.
    bool sourceDocument = false;
    // The text could not be read as XML: the reader's message; nothing else
    // is filled.
    std::string error;
};

// The line of the text that opens the protocol page.
inline constexpr std::string_view kProtocolLinkLine = "Подробнее ...";

// Renders one message. Never throws for any input: XML that does not parse
// gives `error`; a notice that lacks its elements gives an empty heading or
// text; a notice whose element carries another prefix (another namespace) is
// shown as labelled lines of its elements; a SOAP fault is shown as the
// processing error it is, whatever the type code.
RenderedNotice renderNotice(std::string_view typeCode, std::string_view xml);

// "Ошибка", "Предупреждение", "Информация" for the entry types "0", "1", "2";
// any other type is shown as written.
std::string entryTypeLabel(std::string_view type);

// The colour view of a rendered text, line by line: the link line, a line
// with a label (navy up to and including its first "="), or plain text.
struct ColouredLine {
    enum class Style { Plain, Labelled, Link };
    std::string text;
    Style style = Style::Plain;
    std::size_t labelBytes = 0;  // for Labelled: the label's length, "=" included
    friend bool operator==(const ColouredLine&, const ColouredLine&) = default;
};
std::vector<ColouredLine> colourLines(std::string_view text);

}  // namespace kordon::messages
