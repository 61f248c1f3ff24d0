/*
 * Declares the dialog for the proxy settings, which takes its starting values from a file and is
 * given the program's proxy settings to work on when storing.
 */
#pragma once

#include <QDialog>
#include <filesystem>

#include "base/Prompts.h"
#include "settings/ProxyForm.h"

class QLineEdit;
class QPushButton;

namespace kordon::ui {

// "Настройки Прокси-Сервера": edits section "PROXY" of the settings file.
// Created anew each time it is opened; Esc closes it.
class ProxyDialog : public QDialog {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Настройки Прокси-Сервера";

    ProxyDialog(std::filesystem::path settingsFile, settings::TProxySettings& proxy,
                Prompts& prompts, QWidget* parent = nullptr);

    QLineEdit* edServer() const { return edServer_; }
    QLineEdit* edPort() const { return edPort_; }
    QLineEdit* edUser() const { return edUser_; }
    QLineEdit* edPassword() const { return edPassword_; }
    QPushButton* btSave() const { return btSave_; }
    QPushButton* btClear() const { return btClear_; }

private:
    void store(settings::ProxyFormAction action);

    std::filesystem::path settingsFile_;
    // Held by reference, like prompts_: both must outlive the dialog.
    settings::TProxySettings& proxy_;
    Prompts& prompts_;
    // The widget pointers have no value until the constructor's body creates the widgets; the
    // dialog, as their Qt parent, deletes them.
    QLineEdit* edServer_;
    QLineEdit* edPort_;
    QLineEdit* edUser_;
    QLineEdit* edPassword_;
    QPushButton* btSave_;
    QPushButton* btClear_;
};

}  // namespace kordon::ui
