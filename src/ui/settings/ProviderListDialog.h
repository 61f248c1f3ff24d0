#pragma once

#include <QDialog>

#include "base/Prompts.h"
#include "crypto/Provider.h"

class QPlainTextEdit;
class QPushButton;
class QShowEvent;

namespace kordon::ui {

// The provider list "Провайдеры": a description of the installed providers of
// the Avest family and of the program's own software provider. Fills itself
// each time it is shown and on its button.
class ProviderListDialog final : public QDialog {
    Q_OBJECT

public:
    ProviderListDialog(const crypto::CryptoProvider& provider, Prompts& prompts,
                       QWidget* parent = nullptr);

    QPlainTextEdit* meProviders() const { return meProviders_; }
    QPushButton* btList() const { return btList_; }

public slots:
    void fillList();

protected:
    void showEvent(QShowEvent* event) override;

private:
    const crypto::CryptoProvider& provider_;
    Prompts& prompts_;
    QPlainTextEdit* meProviders_ = nullptr;
    QPushButton* btList_ = nullptr;
};

}  // namespace kordon::ui
