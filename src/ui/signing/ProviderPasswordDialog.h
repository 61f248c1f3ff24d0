#pragma once

#include <QDialog>
#include <optional>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QShowEvent;
class QTimer;

namespace kordon::ui {

// The software provider's password (PIN) question for a key container. It
// stays in front of the program's windows: a modal window with the topmost
// flag, raised and activated when shown and again every second while it is
// open, so that no window opened meanwhile can hide it. What is typed is
// never shown.
class ProviderPasswordDialog final : public QDialog {
    Q_OBJECT

public:
    ProviderPasswordDialog(const QString& caption, const QString& prompt,
                           QWidget* parent = nullptr);

    // Asks modally: the typed password, or nullopt when the user cancels.
    // The field is emptied before returning.
    std::optional<std::string> ask();

    QLabel* lbPrompt() const { return lbPrompt_; }
    QLineEdit* edPassword() const { return edPassword_; }
    QPushButton* btOk() const { return btOk_; }
    QPushButton* btCancel() const { return btCancel_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void bringToFront();

    QLabel* lbPrompt_ = nullptr;
    QLineEdit* edPassword_ = nullptr;
    QPushButton* btOk_ = nullptr;
    QPushButton* btCancel_ = nullptr;
    QTimer* frontTimer_ = nullptr;
};

}  // namespace kordon::ui
