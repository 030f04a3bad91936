#include "platform/qt/Hyperlink.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

namespace mj::platform::qt {

Hyperlink::Hyperlink(Shell& shell, QString caption, std::string target, QWidget* parent)
    : QWidget(parent), shell_(shell), caption_(std::move(caption)), target_(std::move(target)) {
    setCursor(Qt::PointingHandCursor);
    setAttribute(Qt::WA_Hover);
    setAutoFillBackground(true);
}

QColor Hyperlink::TextColour() const {
    // A skin that may recolour gives its own; otherwise the control's.
    const char* key = hover_ ? "mj.link.hover" : visited_ ? "mj.link.visited" : "mj.link";
    if (const QVariant skin = qApp->property(key); skin.isValid()) return skin.value<QColor>();
    if (hover_) return QColor(49, 106, 197);
    return visited_ ? QColor(128, 0, 0) : QColor(0, 0, 255);
}

bool Hyperlink::Fits() const {
    return fontMetrics().horizontalAdvance(caption_) <= width();
}

void Hyperlink::resizeEvent(QResizeEvent*) {
    // A caption the box cuts off is still readable in full: the address is its tooltip.
    setToolTip(Fits() ? QString()
                      : QString::fromStdString(target_.rfind("mailto:", 0) == 0 ? target_.substr(7) : target_));
}

void Hyperlink::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(TextColour());
    p.setFont(font());
    // Centred; a caption wider than the control keeps its beginning in view.
    p.drawText(rect(), (Fits() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, caption_);
}

void Hyperlink::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    if (target_.empty() || target_ == "mailto:") return;
    if (shell_.OpenWithFallback(target_)) visited_ = true;
    update();
}

void Hyperlink::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void Hyperlink::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

}  // namespace mj::platform::qt
