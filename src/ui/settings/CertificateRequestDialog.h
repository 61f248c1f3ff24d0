#pragma once

#include <QDialog>

#include "base/Prompts.h"
#include "certificates/CertificateRequestFile.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace kordon::ui {

// "Запрос на сертификат": the declarant's request for a certificate, made
// for a key of the program's provider and saved to a file to take to the
// certification authority. The authority's certificate comes back through
// "Импорт ключа и сертификата…".
class CertificateRequestDialog final : public QDialog {
    Q_OBJECT

public:
    CertificateRequestDialog(const crypto::SoftwareProvider& provider, Prompts& prompts,
                             QWidget* parent = nullptr);

    // The keys of the provider, listed anew.
    void fillKeys();

    QComboBox* cbKey() const { return cbKey_; }
    QLineEdit* edName() const { return edName_; }
    QLineEdit* edUnp() const { return edUnp_; }
    QLineEdit* edOrganisation() const { return edOrganisation_; }
    QLineEdit* edEmail() const { return edEmail_; }
    QPushButton* btSave() const { return btSave_; }
    QPushButton* btCancel() const { return btCancel_; }

private:
    // "Сохранить запрос…": the file asked for, the container's password, the
    // request written; the dialog closes once it is.
    void save();

    const crypto::SoftwareProvider& provider_;
    Prompts& prompts_;
    QComboBox* cbKey_ = nullptr;
    QLineEdit* edName_ = nullptr;
    QLineEdit* edUnp_ = nullptr;
    QLineEdit* edOrganisation_ = nullptr;
    QLineEdit* edEmail_ = nullptr;
    QPushButton* btSave_ = nullptr;
    QPushButton* btCancel_ = nullptr;
};

}  // namespace kordon::ui
