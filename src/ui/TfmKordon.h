#pragma once

#include <QMainWindow>

namespace kordon::ui {

// The main window: the journal of sent documents, the send box and the
// notifications. For now it carries its caption and an empty journal area.
class TfmKordon : public QMainWindow {
    Q_OBJECT

public:
    static constexpr const char* kCaption = "Kordon   Передача ЭТД  в НАСТД через ОАИС";

    explicit TfmKordon(QWidget* parent = nullptr);
};

}  // namespace kordon::ui
