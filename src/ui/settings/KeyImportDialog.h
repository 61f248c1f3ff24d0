#pragma once

#include <QDialog>
#include <optional>

#include "base/Prompts.h"
#include "certificates/CertificateImport.h"

class QLineEdit;
class QPushButton;
class QToolButton;

namespace kordon::ui {

// "Импорт ключа и сертификата": the key container file a certification
// authority or another program gave, its password, the certificate file and
// the files of the authorities' certificates (the chain). What the user
// confirms is imported by the settings window.
class KeyImportDialog final : public QDialog {
    Q_OBJECT

public:
    explicit KeyImportDialog(Prompts& prompts, QWidget* parent = nullptr);

    // Shows the dialog modally: the files the user confirmed, or nullopt for "Отмена".
    std::optional<certificates::KeyAndCertificateFiles> askFiles();
    // What the fields hold now.
    certificates::KeyAndCertificateFiles files() const;

    QLineEdit* edContainer() const { return edContainer_; }
    QLineEdit* edPassword() const { return edPassword_; }
    QLineEdit* edCertificate() const { return edCertificate_; }
    QLineEdit* edChain() const { return edChain_; }
    QToolButton* btContainer() const { return btContainer_; }
    QToolButton* btCertificate() const { return btCertificate_; }
    QToolButton* btChain() const { return btChain_; }
    QPushButton* btImport() const { return btImport_; }
    QPushButton* btCancel() const { return btCancel_; }

private:
    void chooseInto(QLineEdit* field, const char* filter, bool append);
    void confirm();

    Prompts& prompts_;
    QLineEdit* edContainer_ = nullptr;
    QLineEdit* edPassword_ = nullptr;
    QLineEdit* edCertificate_ = nullptr;
    QLineEdit* edChain_ = nullptr;
    QToolButton* btContainer_ = nullptr;
    QToolButton* btCertificate_ = nullptr;
    QToolButton* btChain_ = nullptr;
    QPushButton* btImport_ = nullptr;
    QPushButton* btCancel_ = nullptr;
};

}  // namespace kordon::ui
