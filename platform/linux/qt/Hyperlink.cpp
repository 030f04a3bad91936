#include "platform/linux/qt/Hyperlink.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionFocusRect>

#include "platform/host/Plan.h"
#include "platform/linux/qt/FitFont.h"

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
    const Rgb c = hover_ ? host::kLinkHoverColour : visited_ ? host::kLinkVisitedColour : host::kLinkColour;
    return QColor(c.r, c.g, c.b);
}

bool Hyperlink::Fits() const {
    return QFontMetrics(PaintFont()).horizontalAdvance(caption_) <= width();
}

QFont Hyperlink::PaintFont() const {
    // An address a user must read is shown whole, in a smaller face if need be.
    return FittingFont(font(),
                       [this](const QFont& f) { return QFontMetrics(f).horizontalAdvance(caption_) <= width(); });
}

void Hyperlink::resizeEvent(QResizeEvent*) {
    // A caption the control's own face would cut is shown in a smaller one, and its address is the tooltip too.
    const bool shrunk = fontMetrics().horizontalAdvance(caption_) > width();
    setToolTip(!shrunk ? QString() : QString::fromStdString(host::LinkTipText(target_)));
}

void Hyperlink::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setPen(TextColour());
    p.setFont(PaintFont());
    // Centred; a caption wider than the control keeps its beginning in view.
    p.drawText(rect(), (Fits() ? Qt::AlignCenter : Qt::AlignLeft | Qt::AlignVCenter) | Qt::TextSingleLine, caption_);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.backgroundColor = palette().color(backgroundRole());
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
    }
}

void Hyperlink::keyPressEvent(QKeyEvent* e) {
    if (e->key() != Qt::Key_Return && e->key() != Qt::Key_Enter && e->key() != Qt::Key_Space)
        return QWidget::keyPressEvent(e);
    Follow();
}

void Hyperlink::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return QWidget::mousePressEvent(e);
    Follow();
}

void Hyperlink::Follow() {
    if (target_.empty()) return;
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
