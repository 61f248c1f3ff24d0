#pragma once

// The program keeps its texts as UTF-8 std::string; Qt keeps QString. The
// conversions between the two live here and nowhere else.

#include <QString>
#include <string>
#include <string_view>

namespace kordon::ui {

inline QString qtText(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

inline std::string utf8Text(const QString& text) {
    return text.toStdString();
}

}  // namespace kordon::ui
