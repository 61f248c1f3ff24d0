#pragma once

#include <QDialog>
#include <optional>

#include "base/Prompts.h"
#include "certificates/CertificateStoreList.h"
#include "crypto/Provider.h"

class QAction;
class QPushButton;
class QShowEvent;
class QTabBar;
class QTableWidget;

namespace kordon::ui {

// The certificate chooser "Выбор сертификата": the certificates of a store in
// a list, a description of one on request, and the certificate the user
// confirms. Created once with the program's windows and shown modally; the
// list keeps what it was last filled with between showings.
class CertificateChooser final : public QDialog {
    Q_OBJECT

public:
    CertificateChooser(const crypto::CryptoProvider& provider, Prompts& prompts,
                       QWidget* parent = nullptr);

    // Shows the window modally: the confirmed certificate, or nullopt when
    // the user leaves with "Выход" or closes the window.
    std::optional<crypto::StoredCertificate> chooseCertificate();

    // The certificate picked by the last showing.
    const std::optional<crypto::StoredCertificate>& result() const { return result_; }

    // Refills the list from the store of the selected tab.
    void fillList();

    QTabBar* tcStores() const { return tcStores_; }
    QTableWidget* lvCertificates() const { return lvCertificates_; }
    QPushButton* btInfo() const { return btInfo_; }
    QPushButton* btOk() const { return btOk_; }
    QPushButton* btExit() const { return btExit_; }
    QAction* miInfo() const { return miInfo_; }

public slots:
    // "OK" and a double click: the selected row's certificate, if the store still holds it.
    void pickSelected();
    // "Сведения о сертификате": the selected row's description in a message box.
    void showSelectedInfo();

protected:
    void showEvent(QShowEvent* event) override;

private:
    std::optional<std::size_t> selectedRow() const;

    certificates::CertificateStoreList list_;
    Prompts& prompts_;
    std::optional<crypto::StoredCertificate> result_;
    QTabBar* tcStores_ = nullptr;
    QTableWidget* lvCertificates_ = nullptr;
    QPushButton* btInfo_ = nullptr;
    QPushButton* btOk_ = nullptr;
    QPushButton* btExit_ = nullptr;
    QAction* miInfo_ = nullptr;
};

}  // namespace kordon::ui
