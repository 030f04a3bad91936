#pragma once

#include <QWidget>
#include <string>

#include "platform/Shell.h"

namespace mj::platform::qt {

// A hyperlink: its caption (or its address when the caption is empty), centred on one line, opened through
// the shell on a left press, or on Enter or Space when it has the keyboard (a link is always a keyboard stop).
class Hyperlink : public QWidget {
public:
    Hyperlink(Shell& shell, QString caption, std::string target, QWidget* parent);
    bool Visited() const { return visited_; }
    const QString& Caption() const { return caption_; }
    bool Hovered() const { return hover_; }
    QColor TextColour() const;
    bool Fits() const;        // the whole caption fits the box, in the face it is painted with
    QFont PaintFont() const;  // the control's face, or a smaller one in which the caption fits

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    void Follow();
    Shell& shell_;
    QString caption_;
    std::string target_;
    bool visited_ = false;
    bool hover_ = false;
};

}  // namespace mj::platform::qt
