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

// A clipboard of the run's own, for runs without a desktop (the command-line
// tool, benchmarks, tests): what is put there stays readable by the run.
class MemoryClipboard final : public Clipboard {
public:
    std::string text() const override { return text_; }
    void setText(const std::string& text) override { text_ = text; }
    void clear() override { text_.clear(); }

private:
    std::string text_;
};

}  // namespace kordon
