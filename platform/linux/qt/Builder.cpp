// Realises a window definition as Qt widgets.
#include <QComboBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>

#include "platform/host/Plan.h"
#include "platform/linux/qt/FitFont.h"
#include "platform/linux/qt/Hyperlink.h"
#include "platform/linux/qt/Record.h"
#include "platform/linux/qt/WrapLabel.h"

namespace mj::platform::qt {

namespace {

// Turns the definition's 8-bit red, green and blue into an opaque QColor.
QColor Colour(const Rgb& c) {
    return QColor(c.r, c.g, c.b);
}

// Sets the same colour for plain text, edit text and button text, so one call covers labels, edits
// and buttons alike.
void SetTextColour(QWidget* w, const QColor& c) {
    w->setProperty("mjTextColour", c);  // the definition's own colour, which a skin may map to one of its own
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, c);
    p.setColor(QPalette::Text, c);
    p.setColor(QPalette::ButtonText, c);
    w->setPalette(p);
}

// Keeps the widget's other font settings and names the definition's family first, then two CJK
// faces to fall back on for characters it lacks; the height is in pixels, not points, so the box
// sizes of the definition hold.
QFont DefinitionFont(const FontDef& f, const QFont& base) {
    QFont font = base;
    QStringList families{Q(f.family), "Noto Sans CJK SC", "WenQuanYi Micro Hei"};
    font.setFamilies(families);
    font.setPixelSize(f.pixelHeight);
    font.setBold(f.bold);
    return font;
}

// Every alignment is vertically centred; Left, and any value the switch does not list, falls
// through to the left-aligned result.
Qt::Alignment Alignment(Align a) {
    switch (a) {
        case Align::Centre: return Qt::AlignHCenter | Qt::AlignVCenter;
        case Align::Right: return Qt::AlignRight | Qt::AlignVCenter;
        case Align::Left: break;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

}  // namespace

// Records the new window in the Open entry before any control is made, then builds the controls in
// plan order, stacks them, chains the Tab order and hooks Esc and destruction; it always returns
// true.
bool QtToolkit::Realise(Window& window) {
    auto& o = static_cast<Open&>(window);
    const WindowDef& def = o.def;
    auto* w = new DefWindow(*this, def.name);
    o.window = w;
    o.native = static_cast<QWidget*>(w);
    w->setObjectName(Q(def.name));
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                            Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint;
    if (def.minimizeButton) flags |= Qt::WindowMinimizeButtonHint;
    w->setWindowFlags(flags);
    w->setWindowTitle(Q(def.caption));
    // The definition gives the outer size, frame included, so the design frame is taken off to get
    // the client area: for example, an outer 400 by 300 with a frame of 8 by 27 gives a 392 by 273
    // client.
    w->setFixedSize(def.outerWidth - host::kDesignFrameWidth, def.outerHeight - host::kDesignFrameHeight);
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    // Centres the window's outer rectangle on the primary screen, using the same outer size as the
    // definition.
    w->move((screen.width() - def.outerWidth) / 2, (screen.height() - def.outerHeight) / 2);
    w->setAutoFillBackground(true);

    // The plan makes a group box before what lies in it, and gives the stacking and the Tab order.
    const host::Plan& plan = o.plan;
    // Indexed like plan.controls; an entry stays null for a timer or a control that was not made,
    // and the loops below skip null entries.
    std::vector<QWidget*> widgets(plan.controls.size(), nullptr);
    for (const std::size_t i : plan.creation) {
        const ControlDef& c = *plan.controls[i].def;
        const std::size_t up = plan.controls[i].parent;
        // A control with no parent, or whose parent was not made, goes straight onto the window.
        QWidget* parent = up != host::kNone && widgets[up] ? widgets[up] : w;
        QWidget* made = nullptr;
        switch (c.kind) {
            case ControlKind::Button: {
                auto* b = new QPushButton(Q(c.text), parent);
                // Enter presses the button that has the focus, as Space does (the window is no dialog, so no
                // other button becomes a default one).
                b->setAutoDefault(true);
                // The handler is copied into the lambda, and the button is the connection's
                // context, so the connection ends when the button is destroyed.
                if (auto h = o.handlers.clicked.find(c.name); h != o.handlers.clicked.end()) {
                    auto fn = h->second;
                    connect(b, &QPushButton::clicked, b, [fn] { fn(); });
                }
                made = b;
                break;
            }
            case ControlKind::Label:
            case ControlKind::TransparentLabel: {
                // A wrapped label uses WrapLabel, a plain one uses QLabel; both show the text as
                // plain text, never as rich text.
                QLabel* l = c.wordWrap ? new WrapLabel(Q(c.text), parent) : new QLabel(Q(c.text), parent);
                // Wrapped text starts at the top, as a multi-line static text does; one line is centred.
                l->setAlignment(c.wordWrap ? (Alignment(c.align) & Qt::AlignHorizontal_Mask) | Qt::AlignTop
                                           : Alignment(c.align));
                l->setWordWrap(c.wordWrap);
                l->setTextFormat(Qt::PlainText);
                // Only an ordinary Label paints its own background; a TransparentLabel lets its
                // parent show through.
                l->setAutoFillBackground(c.kind == ControlKind::Label);
                made = l;
                break;
            }
            case ControlKind::GroupBox: made = new QGroupBox(Q(c.text), parent); break;
            case ControlKind::Edit:
                // No scroll bars and no document margin, so the whole box height is left for the
                // text line that FitLineHeight measures.
                if (c.multiLine) {
                    auto* e = new QPlainTextEdit(Q(c.text), parent);
                    e->setReadOnly(c.readOnly);
                    e->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                    e->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
                    e->document()->setDocumentMargin(0);
                    made = e;
                } else {
                    auto* e = new QLineEdit(Q(c.text), parent);
                    e->setReadOnly(c.readOnly);
                    made = e;
                }
                // The edit's base is painted with the button face brush of its own palette instead
                // of the usual white base.
                if (c.buttonFaceBackground) {
                    QPalette p = made->palette();
                    p.setBrush(QPalette::Base, p.button());
                    made->setPalette(p);
                }
                break;
            case ControlKind::ComboBox: {
                auto* cb = new QComboBox(parent);
                cb->setEditable(false);
                for (const auto& item : c.items) cb->addItem(Q(item.text), QVariant(item.value));
                // Each item keeps its value as item data, which ReadNumber reads back; the index
                // given in the definition is then selected.
                cb->setCurrentIndex(c.currentIndex);
                made = cb;
                break;
            }
            case ControlKind::ProgressBar: {
                auto* p = new QProgressBar(parent);
                p->setRange(c.rangeMin, c.rangeMax);
                // The bar starts empty, at the bottom of its range.
                p->setValue(c.rangeMin);
                p->setTextVisible(false);
                made = p;
                break;
            }
            // A timer is no widget: it belongs to the window, has no geometry or focus, and
            // `continue` leaves its widgets entry null.
            case ControlKind::Timer: {
                auto* t = new QTimer(w);
                t->setObjectName(Q(c.name));
                if (auto h = o.handlers.ticks.find(c.name); h != o.handlers.ticks.end()) {
                    auto fn = h->second;
                    connect(t, &QTimer::timeout, t, [fn] { fn(); });
                }
                // A period of zero or less leaves the timer made but stopped; Apply can start it
                // later.
                if (c.periodMs > 0) t->start(c.periodMs);
                o.timers[c.name] = t;
                continue;
            }
            case ControlKind::Hyperlink: {
                made = new Hyperlink(shell_, Q(host::LinkCaption(c)), host::LinkTarget(c), parent);
                break;
            }
            case ControlKind::PictureBox:
            // Picture boxes and web browsers come from the factories registered for their kind.
            case ControlKind::WebBrowser: made = BuildExtension(c, parent); break;
        }
        // An extension factory may return null; such a control is not registered and stays null in
        // widgets.
        if (!made) continue;
        made->setObjectName(Q(c.name));
        made->setGeometry(c.place.left, c.place.top, c.place.width, c.place.height);
        made->setFocusPolicy(host::KeyboardStop(c) ? Qt::StrongFocus : Qt::NoFocus);
        // Only a colour the definition gives is fixed; the rest follows the application's look (and its skin).
        if (c.kind != ControlKind::Hyperlink && c.textColour) SetTextColour(made, Colour(*c.textColour));
        if (c.font) made->setFont(DefinitionFont(*c.font, made->font()));
        // Called after geometry and font are set, because it measures the edit's final contents
        // rect against the font in use.
        if (c.kind == ControlKind::Edit) FitLineHeight(made);
        made->setVisible(c.shown);
        o.controls[c.name] = made;
        widgets[i] = made;
    }
    // Each raise puts the widget on top, so the last index in plan.stacking ends up topmost.
    for (const std::size_t i : plan.stacking)
        if (widgets[i]) widgets[i]->raise();
    QWidget* previous = nullptr;
    // Links each made widget to the next one, so a null entry drops out of the chain without
    // breaking it.
    for (const std::size_t i : plan.tabOrder) {
        if (!widgets[i]) continue;
        if (previous) QWidget::setTabOrder(previous, widgets[i]);
        previous = widgets[i];
    }
    if (plan.firstFocus != host::kNone && widgets[plan.firstFocus])
        widgets[plan.firstFocus]->setFocus(Qt::OtherFocusReason);
    RealiseMenu(o);
    // Esc is the same request as the close button, whichever control has the focus (a web page's included).
    auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), w);
    esc->setContext(Qt::WindowShortcut);
    connect(esc, &QShortcut::activated, w, &QWidget::close);
    // The QWidget pointer is taken when connecting, so Gone gets the same address that was stored
    // as the window's native handle.
    connect(w, &QObject::destroyed, this, [this, widget = static_cast<QWidget*>(w)] { Gone(widget); });
    return true;
}

// Without a factory for the kind, an empty widget still takes up the control's place.
QWidget* QtToolkit::BuildExtension(const ControlDef& c, QWidget* parent) {
    auto it = extensions_.find(c.kind);
    if (it == extensions_.end()) return new QWidget(parent);  // an empty box of its place
    return it->second(c, parent);
}

// A later factory for the same kind replaces the earlier one.
void QtToolkit::SetControlFactory(ControlKind kind, ControlFactory factory) {
    extensions_[kind] = std::move(factory);
}

// Menus are kept by caption: a second menu with the same caption replaces the first, whose QMenu
// is deleted with its unique_ptr.
void QtToolkit::RealiseMenu(Open& o) {
    QMenuBar* bar = nullptr;
    for (const host::MenuPlan& m : o.plan.menus) {
        auto& menu = o.menus[m.menu->caption];
        menu = std::make_unique<QMenu>(Q(m.menu->caption));
        // A hidden menu is still built, so it can pop up or serve the tray; the menu bar is only
        // made once a shown menu needs it.
        if (!m.menu->hidden) {
            if (!bar) bar = new QMenuBar(o.window.data());
            bar->addMenu(menu.get());
        }
        for (const MenuItemDef* item : m.entries) {
            QAction* a = menu->addAction(Q(item->caption));
            a->setEnabled(!item->disabled);
            // Only a ticked item is checkable, and it starts checked; an unticked item never shows
            // a check mark.
            a->setCheckable(item->ticked);
            a->setChecked(item->ticked);
            if (auto h = o.handlers.menuSelected.find(item->caption); h != o.handlers.menuSelected.end()) {
                auto fn = h->second;
                connect(a, &QAction::triggered, a, [fn] { fn(); });
            }
        }
    }
}

}  // namespace mj::platform::qt
