/*
 * Shrinks a font one pixel at a time until a caller's measure says its text fits, and for edit
 * boxes supplies that measure from the box's own room. Both line edits and multi-line edits are
 * handled; any other widget is left as it is.
 */
#include "platform/linux/qt/FitFont.h"

#include <QFontInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace mj::platform::qt {

// For example, a 16-pixel font that first fits at 14 pixels comes back at 14; if nothing fits, the
// result stops at kSmallestPixels and the text may still be cut.
QFont FittingFont(QFont font, const std::function<bool(const QFont&)>& fits) {
    int px = QFontInfo(font).pixelSize();
    while (!fits(font) && px > kSmallestPixels) font.setPixelSize(--px);
    return font;
}

// A multi-line edit needs its line spacing to fit; a line edit needs its font height to fit inside
// the contents rect less its text margins and two pixels.
void FitLineHeight(QWidget* edit) {
    std::function<bool(const QFont&)> fits;
    if (auto* plain = qobject_cast<QPlainTextEdit*>(edit)) {
        const int room = plain->contentsRect().height();
        fits = [room](const QFont& f) { return QFontMetrics(f).lineSpacing() <= room; };
    } else if (auto* line = qobject_cast<QLineEdit*>(edit)) {
        // A line edit keeps a pixel above and below its text inside the frame.
        const int room = line->contentsRect().height() - line->textMargins().top() - line->textMargins().bottom() - 2;
        fits = [room](const QFont& f) { return QFontMetrics(f).height() <= room; };
    } else {
        return;
    }
    // The font is only ever made smaller: a font that already fits is left alone, even when a
    // larger one would fit.
    if (!fits(edit->font())) edit->setFont(FittingFont(edit->font(), fits));
}

}  // namespace mj::platform::qt
