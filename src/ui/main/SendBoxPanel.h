#pragma once

#include <QGroupBox>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QWidget;

namespace kordon::ui {

// The send box of the main window ("Передача ЭТД"): the file to send, its
// kind and signature labels, the customs post, the ДТС panel with the linked
// declaration, and the send button. Only controls; the main window's
// controller wires them to the core's send box.
class SendBoxPanel : public QGroupBox {
    Q_OBJECT

public:
    explicit SendBoxPanel(QWidget* parent = nullptr);

    QLineEdit* edFile() const { return edFile_; }
    QPushButton* btChooseFile() const { return btChooseFile_; }
    QPushButton* btClear() const { return btClear_; }
    QLabel* lbKind() const { return lbKind_; }
    QLabel* lbSignature() const { return lbSignature_; }
    QLineEdit* edPto() const { return edPto_; }
    QPushButton* btChoosePto() const { return btChoosePto_; }
    QPushButton* btSend() const { return btSend_; }
    // "Пакет…": several files or a folder sent as one batch; "повторно": send
    // documents the journal already holds again.
    QPushButton* btSendBatch() const { return btSendBatch_; }
    QCheckBox* cbSendAgain() const { return cbSendAgain_; }
    // The ДТС panel.
    QWidget* declarationPanel() const { return declarationPanel_; }
    QLineEdit* edDtGuid() const { return edDtGuid_; }
    QPushButton* btChooseDt() const { return btChooseDt_; }
    QPushButton* btEditDt() const { return btEditDt_; }
    QLineEdit* edDtFile() const { return edDtFile_; }
    QPushButton* btDtFromJournal() const { return btDtFromJournal_; }
    // The URL the send would use; kept for the request bench, not shown.
    QLabel* lbUrlPreview() const { return lbUrlPreview_; }

signals:
    // F8 in the customs post field.
    void customsPostPickerRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLineEdit* edFile_;
    QPushButton* btChooseFile_;
    QPushButton* btClear_;
    QLabel* lbKind_;
    QLabel* lbSignature_;
    QLineEdit* edPto_;
    QPushButton* btChoosePto_;
    QPushButton* btSend_;
    QPushButton* btSendBatch_;
    QCheckBox* cbSendAgain_;
    QWidget* declarationPanel_;
    QLineEdit* edDtGuid_;
    QPushButton* btChooseDt_;
    QPushButton* btEditDt_;
    QLineEdit* edDtFile_;
    QPushButton* btDtFromJournal_;
    QLabel* lbUrlPreview_;
};

}  // namespace kordon::ui
