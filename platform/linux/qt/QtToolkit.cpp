#include "platform/linux/qt/QtToolkit.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QCursor>
#include <QEventLoop>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "platform/Text.h"
#include "platform/host/Plan.h"
#include "platform/linux/qt/Icon.h"
#include "platform/linux/qt/Jpeg.h"
#include "platform/linux/qt/PictureBox.h"
#include "platform/linux/qt/Record.h"
#include "platform/linux/qt/TrayHost.h"

namespace mj::platform::qt {

namespace {

QIcon IconOf(Block icon) {
    const QImage img = DecodeIcon(icon);
    return img.isNull() ? QIcon() : QIcon(QPixmap::fromImage(img));
}

}  // namespace

DefWindow::DefWindow(QtToolkit& tk, std::string name) : tk_(tk), name_(std::move(name)) {}

void DefWindow::closeEvent(QCloseEvent* e) {
    if (tk_.CloseAsked(this)) {
        e->accept();
        // Closed now, even though the widget goes at the next turn of the loop: a new opening builds afresh.
        tk_.Gone(this);
        deleteLater();
    } else {
        e->ignore();
    }
}

bool DefWindow::event(QEvent* e) {
    if (e->type() == QEvent::WindowActivate && !isEnabled()) tk_.ActivatedWhileDisabled(this);
    return QWidget::event(e);
}

// A message box as the design's boxes behave: while disabled under another modal window it refuses its close
// button and hands activation on, like every window of the program.
class Box : public QMessageBox {
public:
    explicit Box(QtToolkit& tk) : tk_(tk) {}

protected:
    void closeEvent(QCloseEvent* e) override {
        if (!isEnabled()) {
            e->ignore();
            return;
        }
        QMessageBox::closeEvent(e);
    }
    bool event(QEvent* e) override {
        if (e->type() == QEvent::WindowActivate && !isEnabled()) tk_.ActivatedWhileDisabled(this);
        return QMessageBox::event(e);
    }

private:
    QtToolkit& tk_;
};

QtToolkit::QtToolkit(Shell& shell) : WindowHost(255), shell_(shell) {
    QApplication::setQuitOnLastWindowClosed(false);  // a hidden main window with its tray must live on
    SetControlFactory(ControlKind::PictureBox, [](const ControlDef& c, QWidget* parent) -> QWidget* {
        return new PictureBox(DecodeJpeg(c.picture), parent);
    });
    connect(qApp, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { SessionEnding(); });
    if (OnWayland()) qApp->installEventFilter(this);
    trayWatch_ = new QTimer(this);
    trayWatch_->setInterval(1000);
    connect(trayWatch_, &QTimer::timeout, this, [this] { WatchTray(); });
    wakeFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (wakeFd_ < 0) {
        std::perror("eventfd");
        std::abort();
    }
    auto* notifier = new QSocketNotifier(wakeFd_, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] { RunPosted(); });
}

QtToolkit::~QtToolkit() {
    ::close(wakeFd_);
    DestroyAll();
}

QtToolkit::Open* QtToolkit::FindOpen(const std::string& window) const {
    auto* o = static_cast<Open*>(Find(window));
    return o && o->window ? o : nullptr;
}

QWidget* QtToolkit::Control(const Window& w, const std::string& control) const {
    const auto& o = static_cast<const Open&>(w);
    auto it = o.controls.find(control);
    return it == o.controls.end() ? nullptr : it->second.data();
}

QWidget* QtToolkit::Widget(const std::string& window, const std::string& control) const {
    Open* o = FindOpen(window);
    if (!o) return nullptr;
    return control.empty() ? o->window.data() : Control(*o, control);
}

QSystemTrayIcon* QtToolkit::Tray(const std::string& window) const {
    Open* o = FindOpen(window);
    return o ? o->tray.get() : nullptr;
}

QMenu* QtToolkit::Menu(const std::string& window, const std::string& entry) const {
    Open* o = FindOpen(window);
    if (!o) return nullptr;
    auto it = o->menus.find(entry);
    return it == o->menus.end() ? nullptr : it->second.get();
}

std::unique_ptr<host::WindowHost::Window> QtToolkit::NewWindow() {
    return std::make_unique<Open>();
}

void QtToolkit::MakeModal(Window& w) {
    // A transient hint keeps it above its owner for the window manager (WM_TRANSIENT_FOR on X11).
    auto* widget = static_cast<QWidget*>(w.native);
    widget->setWindowFlag(Qt::Dialog);
    if (QWidget* owner = Owner(widget)) {
        widget->winId();
        widget->windowHandle()->setTransientParent(owner->windowHandle());
    }
}

void QtToolkit::ShowOpened(Window& w) {
    auto* widget = static_cast<QWidget*>(w.native);
    widget->show();
    widget->activateWindow();
}

void QtToolkit::ServeModal(Window& w) {
    QEventLoop loop;
    connect(static_cast<QWidget*>(w.native), &QObject::destroyed, &loop, &QEventLoop::quit);
    loop.exec();
}

void QtToolkit::AskNativeClose(Window& w) {
    static_cast<QWidget*>(w.native)->close();
}

void QtToolkit::Destroy(Window& w) {
    auto& o = static_cast<Open&>(w);
    if (o.tray) o.tray->hide();
    o.tray.reset();
    if (o.window) delete o.window.data();
}

void QtToolkit::LastWindowGone() {
    QCoreApplication::exit(0);
}

void QtToolkit::ExitNow(int code) {
    std::_Exit(code & 0xFF);
}

bool QtToolkit::NativeEnabled(host::Native w) const {
    return static_cast<QWidget*>(w)->isEnabled();
}

void QtToolkit::EnableNative(host::Native w, bool enabled) {
    static_cast<QWidget*>(w)->setEnabled(enabled);
}

bool QtToolkit::NativeShown(host::Native w) const {
    return static_cast<QWidget*>(w)->isVisible();
}

void QtToolkit::Raise(host::Native w) {
    auto* target = static_cast<QWidget*>(w);
    if (target->isMinimized()) target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
    target->raise();
    target->activateWindow();
}

void QtToolkit::Activate(host::Native w) {
    static_cast<QWidget*>(w)->activateWindow();
}

bool QtToolkit::OnWayland() {
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

bool QtToolkit::eventFilter(QObject* watched, QEvent* e) {
    switch (e->type()) {
        case QEvent::KeyPress:
        case QEvent::MouseButtonPress:
        case QEvent::MouseMove:
        case QEvent::Enter:
        case QEvent::TouchBegin:
            inputSeen_ = true;
            qApp->removeEventFilter(this);
            break;
        default: break;
    }
    return QObject::eventFilter(watched, e);
}

bool QtToolkit::TrayThere() const {
    return trayProbe_ ? trayProbe_() : QSystemTrayIcon::isSystemTrayAvailable();
}

void QtToolkit::ShowNative(Window& w, bool visible) {
    auto* o = static_cast<Open*>(&w);
    // A window with a tray icon hides into the tray; with no tray on this desktop it would vanish with no way
    // back, so it is minimised instead (a tray that appears later takes over).
    if (!visible && o->tray && !TrayThere()) {
        o->window->showMinimized();
        return;
    }
    o->window->setVisible(visible);
    if (!visible && o->tray) trayWatch_->start();
}

// A tray that goes away (its panel ends or crashes) while windows are hidden in it would strand them: they
// come back minimised.
void QtToolkit::WatchTray() {
    bool hiddenInTray = false;
    for (auto& [name, w] : Windows()) {
        auto& o = static_cast<Open&>(*w);
        hiddenInTray |= o.tray && o.window && !o.window->isVisible();
    }
    if (!hiddenInTray) {
        trayWatch_->stop();
        return;
    }
    if (TrayThere()) return;
    trayWatch_->stop();
    for (auto& [name, w] : Windows())
        if (auto& o = static_cast<Open&>(*w); o.tray && o.window && !o.window->isVisible()) o.window->showMinimized();
}

void QtToolkit::ShowNormal(Window& w) {
    auto* widget = static_cast<QWidget*>(w.native);
    widget->setWindowState(widget->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    widget->show();
}

QWidget* QtToolkit::Owner(const QWidget* modal) const {
    const auto& modals = Modals();
    for (auto it = modals.rbegin(); it != modals.rend(); ++it)
        if (auto* w = static_cast<QWidget*>(*it); w != modal && w->windowHandle()) return w;
    Open* first = FindOpen(FirstWindow());
    return first && first->window != modal && first->window->windowHandle() ? first->window.data() : nullptr;
}

void QtToolkit::ActivatedWhileDisabled(QWidget* window) {
    // After the window manager has finished activating the window, not from inside its activation.
    QTimer::singleShot(0, this, [this, w = QPointer<QWidget>(window)] {
        if (w && !w->isEnabled() && InnermostModal()) BringForward(w);
    });
}

void QtToolkit::UseIcon(Window* w, Block icon) {
    const QIcon i = IconOf(icon);
    if (w) static_cast<QWidget*>(w->native)->setWindowIcon(i);
    // The program has one icon: every window it opens later and every message box shows it as well.
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(i);
}

void QtToolkit::ShowTray(Window& w, Block icon, const std::string& tooltip) {
    auto* o = static_cast<Open*>(&w);
    if (!o->tray) {
        o->tray = std::make_unique<QSystemTrayIcon>();
        connect(o->tray.get(), &QSystemTrayIcon::activated, this,
                [this, window = w.def.name](QSystemTrayIcon::ActivationReason r) { TrayActivated(window, r); });
    }
    o->tray->setIcon(IconOf(icon));
    o->tray->setToolTip(Q(tooltip));
    PublishTrayMenu(*o);
    o->tray->show();
}

void QtToolkit::PublishMenu(Window& w, const std::string& entry) {
    auto& o = static_cast<Open&>(w);
    o.trayMenu = entry;
    PublishTrayMenu(o);
}

// Only a D-Bus host gets the menu: an XEmbed tray with a menu set would pop it up itself on a right click,
// beside the one the window's handler places.
void QtToolkit::PublishTrayMenu(Open& o) {
    if (!o.tray || o.trayMenu.empty() || !TrayIsOnDBus()) return;
    auto it = o.menus.find(o.trayMenu);
    QMenu* menu = it == o.menus.end() ? nullptr : it->second.get();
    if (o.tray->contextMenu() != menu) o.tray->setContextMenu(menu);
}

void QtToolkit::HideTray(Window& w) {
    auto& o = static_cast<Open&>(w);
    if (o.tray) o.tray->hide();
    o.tray.reset();
}

void QtToolkit::TrayActivated(const std::string& window, int reason) {
    Open* o = FindOpen(window);
    if (!o || !o->handlers.trayEvent) return;
    switch (reason) {
        case QSystemTrayIcon::Trigger: o->handlers.trayEvent(kTrayLeftRelease); break;
        case QSystemTrayIcon::DoubleClick: o->handlers.trayEvent(kTrayDoubleClick); break;
        case QSystemTrayIcon::Context: o->handlers.trayEvent(kTrayContext); break;
        default: break;
    }
}

void QtToolkit::PopUp(Window& w, const std::string& entry) {
    auto* o = static_cast<Open*>(&w);
    const std::string& window = w.def.name;
    QMenu* menu = Menu(window, entry);
    if (!o->window || !menu) return;
    if (OnWayland()) {
        // Wayland places a menu only as a pop-up of a shown window of ours, and only once the program has had
        // input (before that Qt would make it a window of its own): over the window, brought back from the tray,
        // or over the modal window above it. Before any input the window alone comes back; its buttons reach
        // the same commands.
        RestoreNormal(window);
        if (!inputSeen_) return;
        QWidget* anchor =
            o->window->isEnabled() || !InnermostModal() ? o->window.data() : static_cast<QWidget*>(InnermostModal());
        menu->winId();
        menu->windowHandle()->setTransientParent(anchor->windowHandle());
        menu->popup(anchor->mapToGlobal(QPoint(anchor->width() / 2, anchor->height() / 3)));
        return;
    }
    const QPoint at = QCursor::pos();
    if (o->window->isVisible()) BringForward(o->window);
    menu->ensurePolished();
    const QSize size = menu->sizeHint();
    // Top-right corner at (x - 5, y - 5): the menu opens to the left of the pointer.
    menu->popup(QPoint(at.x() - 5 - size.width() + 1, at.y() - 5));
}

std::string QtToolkit::ReadText(const Window& window, const std::string& control) const {
    QWidget* w = Control(window, control);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return S(e->text());
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return S(e->toPlainText());
    if (auto* l = qobject_cast<QLabel*>(w)) return S(l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return S(b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) return S(g->title());
    return {};
}

void QtToolkit::WriteText(Window& window, const std::string& control, const std::string& text) {
    QWidget* w = Control(window, control);
    if (auto* e = qobject_cast<QLineEdit*>(w))
        e->setText(Q(text));
    else if (auto* e = qobject_cast<QPlainTextEdit*>(w))
        e->setPlainText(Q(text));
    else if (auto* l = qobject_cast<QLabel*>(w))
        l->setText(Q(text));
    else if (auto* b = qobject_cast<QAbstractButton*>(w))
        b->setText(Q(text));
    else if (auto* g = qobject_cast<QGroupBox*>(w))
        g->setTitle(Q(text));
}

std::optional<std::int32_t> QtToolkit::ReadNumber(const Window& w, const std::string& control, Number what,
                                                  int index) const {
    QWidget* c = Control(w, control);
    switch (what) {
        case Number::Index:
            if (auto* cb = qobject_cast<QComboBox*>(c)) return cb->currentIndex();
            break;
        case Number::ItemValue:
            if (auto* cb = qobject_cast<QComboBox*>(c); cb && index < cb->count()) return cb->itemData(index).toInt();
            break;
        case Number::Position:
            if (auto* p = qobject_cast<QProgressBar*>(c)) return p->value();
            break;
    }
    return std::nullopt;
}

void QtToolkit::Apply(Window& w, const std::string& control, Setting what, int value) {
    if (what == Setting::TimerPeriod) {
        auto& timers = static_cast<Open&>(w).timers;
        auto it = timers.find(control);
        if (it == timers.end()) return;
        if (value <= 0)
            it->second->stop();
        else
            it->second->start(value);
        return;
    }
    QWidget* c = Control(w, control);
    if (what == Setting::Enabled && c) c->setEnabled(value != 0);
    if (auto* p = qobject_cast<QProgressBar*>(c); p && what == Setting::Position) p->setValue(value);
}

int QtToolkit::MessageBox(const std::string& text, const std::string& title, int flags) {
    Box box(*this);
    box.setObjectName("MessageBox");
    box.setWindowTitle(Q(title));
    box.setText(Q(text));
    // Run like a modal window, not application-modal: Qt's own modality would block the tray icon too.
    box.setWindowModality(Qt::NonModal);
    QPushButton* ok = box.addButton(QMessageBox::Ok);
    ok->setText("确定");
    if ((flags & 0xF) == kMbOkCancel) {
        QPushButton* cancel = box.addButton(QMessageBox::Cancel);
        cancel->setText("取消");
        box.setEscapeButton(cancel);
    }
    box.setIcon((flags & 0xF0) == kMbStopOk ? QMessageBox::Critical : QMessageBox::NoIcon);
    ModalOpened(&box);
    box.winId();
    if (QWidget* owner = Owner(&box)) box.windowHandle()->setTransientParent(owner->windowHandle());
    QEventLoop loop;
    connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    box.show();
    box.raise();
    box.activateWindow();
    loop.exec();
    ModalGone(&box);
    return box.clickedButton() == ok ? kAnswerOk : kAnswerCancel;
}

void QtToolkit::PostToGui(std::function<void()> fn) {
    {
        std::lock_guard lock(postedMutex_);
        posted_.push_back(std::move(fn));
    }
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &one, sizeof one);
}

// Runs what was posted, in order; work that a piece posts waits for the next wake-up.
void QtToolkit::RunPosted() {
    std::uint64_t count = 0;
    [[maybe_unused]] const ssize_t n = ::read(wakeFd_, &count, sizeof count);
    std::deque<std::function<void()>> work;
    {
        std::lock_guard lock(postedMutex_);
        work.swap(posted_);
    }
    for (auto& fn : work) fn();
}

int QtToolkit::RunEventLoop() {
    return QApplication::exec();
}

}  // namespace mj::platform::qt
