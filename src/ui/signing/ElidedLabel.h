#pragma once

#include <QLabel>
#include <QResizeEvent>

namespace kordon::ui {

// A one-line label that shows as much of its text as fits, cutting the
// middle, and the whole text as its tooltip: long paths never widen the
// window nor get clipped at the edge.
class ElidedLabel : public QLabel {
public:
    explicit ElidedLabel(QWidget* parent) : QLabel(parent) {
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setTextInteractionFlags(Qt::TextSelectableByMouse);
    }
    void setFullText(const QString& text) {
        fullText_ = text;
        setToolTip(text);
        elide();
    }
    const QString& fullText() const { return fullText_; }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(fullText_, Qt::ElideMiddle, width())); }
    QString fullText_;
};

}  // namespace kordon::ui
