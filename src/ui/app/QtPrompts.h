#pragma once

#include <QString>
#include <filesystem>

#include "base/Clipboard.h"
#include "base/Prompts.h"

class QWidget;

namespace kordon::ui {

// Shows the core's prompts as real modal dialogs: QMessageBox with the caption,
// icon and buttons asked for, on top of every window when `topmost` is set.
class QtPrompts final : public Prompts {
public:
    explicit QtPrompts(QWidget* parent = nullptr) : parent_(parent) {}

    PromptAnswer show(const PromptMessage& message) override;
    std::optional<std::string> askText(const std::string& caption, const std::string& prompt,
                                       const std::string& initial) override;
    std::optional<std::string> askSecret(const std::string& caption,
                                         const std::string& prompt) override;
    std::optional<std::string> chooseOpenFile(const FileChoice& choice) override;
    std::optional<std::string> chooseSaveFile(const FileChoice& choice) override;
    std::optional<std::string> chooseFolder(const std::string& caption,
                                            const std::string& initialFolder) override;

private:
    QWidget* parent_;
};

// The system clipboard through QGuiApplication::clipboard(). Where nobody
// else can read it (a headless run), what is put there is also written to a
// file of its own (UTF-8; empty when the clipboard was cleared).
class QtClipboard final : public Clipboard {
public:
    std::string text() const override;
    void setText(const std::string& text) override;
    void clear() override;

    void mirrorTo(std::filesystem::path file) { mirror_ = std::move(file); }

private:
    void writeMirror(const std::string& text) const;

    std::filesystem::path mirror_;
};

// "Описание|*.xml|Any|*.*" (the suite's filter form) as a Qt name filter
// "Описание (*.xml);;Any (*.*)".
QString qtNameFilter(const std::string& suiteFilter);

}  // namespace kordon::ui
