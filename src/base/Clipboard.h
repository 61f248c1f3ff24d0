#pragma once

#include <string>

namespace kordon {

// The system clipboard's text. Other programs of the suite read answers from
// it (the signed file's path, looked-up numbers), so what goes there matters.
class Clipboard {
public:
    virtual ~Clipboard() = default;
    virtual std::string text() const = 0;
    virtual void setText(const std::string& text) = 0;
    virtual void clear() = 0;
};

}  // namespace kordon
