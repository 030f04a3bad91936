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
    // A disabled window takes no input, its title-bar button included (a modal window is open over it); only
    // the program itself may still close it.
    if (!isEnabled() && !tk_.ClosingByProgram()) {
        e->ignore();
        return;
    }
    if (tk_.AskClose(name_)) {
        e->accept();
        // Closed now, even though the widget goes at the next turn of the loop: a new opening builds afresh.
        tk_.WindowGone(name_, this);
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

class QtToolkit::ModalScope {
public:
    ModalScope(QtToolkit& tk, QWidget* modal) : tk_(tk), modal_(modal) {
        // Every other top-level, and the modal windows and message boxes under this one.
        std::vector<QWidget*> others;
        for (auto& [name, o] : tk_.open_) others.push_back(o->window.data());
        for (QWidget* m : tk_.modals_.Windows()) others.push_back(m);
        tk_.modals_.Open(modal, others);
    }
    ~ModalScope() {
        // It goes (a message box right after this): nothing is given back to it later either.
        tk_.modals_.Forget(modal_);
        // The window under it comes back to the front, as when a dialog of the desktop closes.
        if (QWidget* next = tk_.InnermostModal())
            tk_.BringForward(next);
        else if (Open* first = tk_.Find(tk_.firstWindow_); first && first->window->isVisible())
            first->window->activateWindow();
    }
    ModalScope(const ModalScope&) = delete;
    ModalScope& operator=(const ModalScope&) = delete;

private:
    QtToolkit& tk_;
    QWidget* modal_;
};

QtToolkit::QtToolkit(Shell& shell) : shell_(shell), guiThread_(std::this_thread::get_id()) {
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
    auto all = std::move(open_);
    open_.clear();
    for (auto& [name, o] : all)
        if (o->window) delete o->window.data();
}

QtToolkit::Open* QtToolkit::Find(const std::string& window) const {
    auto it = open_.find(window);
    return it == open_.end() || !it->second->window ? nullptr : it->second.get();
}

QWidget* QtToolkit::Control(const std::string& window, const std::string& control) const {
    Open* o = Find(window);
    if (!o) return nullptr;
    auto it = o->controls.find(control);
    return it == o->controls.end() ? nullptr : it->second.data();
}

QWidget* QtToolkit::Widget(const std::string& window, const std::string& control) const {
    if (control.empty()) {
        Open* o = Find(window);
        return o ? o->window.data() : nullptr;
    }
    return Control(window, control);
}

QSystemTrayIcon* QtToolkit::Tray(const std::string& window) const {
    Open* o = Find(window);
    return o ? o->tray.get() : nullptr;
}

QMenu* QtToolkit::Menu(const std::string& window, const std::string& entry) const {
    Open* o = Find(window);
    if (!o) return nullptr;
    auto it = o->menus.find(entry);
    return it == o->menus.end() ? nullptr : it->second.get();
}

bool QtToolkit::OpenWindow(const WindowDef& def, WindowHandlers handlers, bool modal) {
    if (Find(def.name)) {
        RestoreNormal(def.name);
        return true;
    }
    auto o = std::make_unique<Open>();
    o->def = def;
    o->handlers = std::move(handlers);
    Open& ref = *o;
    open_[def.name] = std::move(o);
    DefWindow* w = Build(ref.def, ref);
    connect(w, &QObject::destroyed, this, [this, name = def.name, w, widget = static_cast<QWidget*>(w)] {
        if (!end_.Ending()) modals_.Forget(widget);  // the pointer is only compared: the widget is going
        WindowGone(name, w);
    });
    if (firstWindow_.empty() || !Find(firstWindow_)) firstWindow_ = def.name;

    std::optional<ModalScope> scope;
    if (modal) {
        scope.emplace(*this, w);
        // A transient hint keeps it above its owner for the window manager (WM_TRANSIENT_FOR on X11).
        w->setWindowFlag(Qt::Dialog);
        if (QWidget* owner = Owner(w)) {
            w->winId();
            w->windowHandle()->setTransientParent(owner->windowHandle());
        }
    }
    if (ref.handlers.created) ref.handlers.created();
    if (Find(def.name) != &ref) return false;  // the created event closed it
    w->show();
    w->activateWindow();
    if (modal) {
        QEventLoop loop;
        connect(w, &QObject::destroyed, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

bool QtToolkit::IsOpen(const std::string& window) const {
    return Find(window) != nullptr;
}

void QtToolkit::CloseWindow(const std::string& window) {
    if (Open* o = Find(window)) {
        closingByProgram_ = true;
        o->window->close();
        closingByProgram_ = false;
    }
}

bool QtToolkit::AskClose(const std::string& window) {
    Open* o = Find(window);
    if (!o || !o->handlers.closeRequest) return true;
    const std::optional<bool> answer = o->handlers.closeRequest();
    return !answer.has_value() || *answer;
}

void QtToolkit::WindowGone(const std::string& window, const QObject* gone) {
    // A widget announces its end before its guards are cleared, so compare the object, not the guard.
    auto it = open_.find(window);
    if (end_.Ending() || it == open_.end() || (it->second->window && it->second->window.data() != gone)) return;
    open_.erase(it);
    if (open_.empty() && !end_.Ending()) QCoreApplication::exit(0);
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

void QtToolkit::SetVisible(const std::string& window, bool visible) {
    Open* o = Find(window);
    if (!o) return;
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
    for (auto& [name, o] : open_) hiddenInTray |= o->tray && o->window && !o->window->isVisible();
    if (!hiddenInTray) {
        trayWatch_->stop();
        return;
    }
    if (TrayThere()) return;
    trayWatch_->stop();
    for (auto& [name, o] : open_)
        if (o->tray && o->window && !o->window->isVisible()) o->window->showMinimized();
}

bool QtToolkit::IsVisible(const std::string& window) const {
    Open* o = Find(window);
    return o && o->window->isVisible();
}

void QtToolkit::RestoreNormal(const std::string& window) {
    Open* o = Find(window);
    if (!o) return;
    o->window->setWindowState(o->window->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    o->window->show();
    BringForward(o->window);
}

void QtToolkit::RestoreFirstWindow() {
    RestoreNormal(firstWindow_);
}

QWidget* QtToolkit::InnermostModal() const {
    return modals_.Innermost();
}

QWidget* QtToolkit::Owner(const QWidget* modal) const {
    const auto& modals = modals_.Windows();
    for (auto it = modals.rbegin(); it != modals.rend(); ++it)
        if (*it != modal && (*it)->windowHandle()) return *it;
    Open* first = Find(firstWindow_);
    return first && first->window != modal && first->window->windowHandle() ? first->window.data() : nullptr;
}

void QtToolkit::BringForward(QWidget* window) {
    QWidget* modal = InnermostModal();
    QWidget* target = !window->isEnabled() && modal ? modal : window;
    if (target->isMinimized()) target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
    target->raise();
    target->activateWindow();
}

void QtToolkit::ActivatedWhileDisabled(QWidget* window) {
    // After the window manager has finished activating the window, not from inside its activation.
    QTimer::singleShot(0, this, [this, w = QPointer<QWidget>(window)] {
        if (w && !w->isEnabled() && InnermostModal()) BringForward(w);
    });
}

void QtToolkit::SetWindowIcon(const std::string& window, Block icon) {
    const QIcon i = IconOf(icon);
    if (Open* o = Find(window)) o->window->setWindowIcon(i);
    // The program has one icon: every window it opens later and every message box shows it as well.
    if (QApplication::windowIcon().isNull()) QApplication::setWindowIcon(i);
}

void QtToolkit::SetTrayIcon(const std::string& window, Block icon, const std::string& tooltip) {
    Open* o = Find(window);
    if (!o) return;
    if (!o->tray) {
        o->tray = std::make_unique<QSystemTrayIcon>();
        connect(o->tray.get(), &QSystemTrayIcon::activated, this,
                [this, window](QSystemTrayIcon::ActivationReason r) { TrayActivated(window, r); });
    }
    o->tray->setIcon(IconOf(icon));
    o->tray->setToolTip(Q(CutToCp936Bytes(tooltip, host::kTooltipBytes)));
    PublishTrayMenu(*o);
    o->tray->show();
}

void QtToolkit::SetTrayMenu(const std::string& window, const std::string& entry) {
    if (Open* o = Find(window)) {
        o->trayMenu = entry;
        PublishTrayMenu(*o);
    }
}

// Only a D-Bus host gets the menu: an XEmbed tray with a menu set would pop it up itself on a right click,
// beside the one the window's handler places.
void QtToolkit::PublishTrayMenu(Open& o) {
    if (!o.tray || o.trayMenu.empty() || !TrayIsOnDBus()) return;
    auto it = o.menus.find(o.trayMenu);
    QMenu* menu = it == o.menus.end() ? nullptr : it->second.get();
    if (o.tray->contextMenu() != menu) o.tray->setContextMenu(menu);
}

void QtToolkit::RemoveTrayIcon(const std::string& window) {
    if (Open* o = Find(window)) {
        if (o->tray) o->tray->hide();
        o->tray.reset();
    }
}

void QtToolkit::TrayActivated(const std::string& window, int reason) {
    Open* o = Find(window);
    if (!o || !o->handlers.trayEvent) return;
    switch (reason) {
        case QSystemTrayIcon::Trigger: o->handlers.trayEvent(kTrayLeftRelease); break;
        case QSystemTrayIcon::DoubleClick: o->handlers.trayEvent(kTrayDoubleClick); break;
        case QSystemTrayIcon::Context: o->handlers.trayEvent(kTrayContext); break;
        default: break;
    }
}

void QtToolkit::PopupTrayMenu(const std::string& window, const std::string& entry) {
    Open* o = Find(window);
    QMenu* menu = Menu(window, entry);
    if (!o || !menu) return;
    if (OnWayland()) {
        // Wayland places a menu only as a pop-up of a shown window of ours, and only once the program has had
        // input (before that Qt would make it a window of its own): over the window, brought back from the tray,
        // or over the modal window above it. Before any input the window alone comes back; its buttons reach
        // the same commands.
        RestoreNormal(window);
        if (!inputSeen_) return;
        QWidget* anchor = o->window->isEnabled() || !InnermostModal() ? o->window.data() : InnermostModal();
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

std::string QtToolkit::GetText(const std::string& window, const std::string& control) const {
    QWidget* w = Control(window, control);
    if (auto* e = qobject_cast<QLineEdit*>(w)) return S(e->text());
    if (auto* e = qobject_cast<QPlainTextEdit*>(w)) return S(e->toPlainText());
    if (auto* l = qobject_cast<QLabel*>(w)) return S(l->text());
    if (auto* b = qobject_cast<QAbstractButton*>(w)) return S(b->text());
    if (auto* g = qobject_cast<QGroupBox*>(w)) return S(g->title());
    return {};
}

void QtToolkit::SetText(const std::string& window, const std::string& control, const std::string& text) {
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

void QtToolkit::SetEnabled(const std::string& window, const std::string& control, bool enabled) {
    if (QWidget* w = Control(window, control)) w->setEnabled(enabled);
}

int QtToolkit::CurrentIndex(const std::string& window, const std::string& control) const {
    auto* cb = qobject_cast<QComboBox*>(Control(window, control));
    return cb ? cb->currentIndex() : -1;
}

std::optional<std::int32_t> QtToolkit::ItemValue(const std::string& window, const std::string& control,
                                                 int index) const {
    auto* cb = qobject_cast<QComboBox*>(Control(window, control));
    if (!cb || index < 0 || index >= cb->count()) return std::nullopt;
    return cb->itemData(index).toInt();
}

int QtToolkit::Position(const std::string& window, const std::string& control) const {
    auto* p = qobject_cast<QProgressBar*>(Control(window, control));
    return p ? p->value() : 0;
}

void QtToolkit::SetPosition(const std::string& window, const std::string& control, int position) {
    if (auto* p = qobject_cast<QProgressBar*>(Control(window, control))) p->setValue(position);
}

void QtToolkit::SetTimerPeriod(const std::string& window, const std::string& control, int ms) {
    Open* o = Find(window);
    if (!o) return;
    auto it = o->timers.find(control);
    if (it == o->timers.end()) return;
    if (ms <= 0)
        it->second->stop();
    else
        it->second->start(ms);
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
    {
        ModalScope scope(*this, &box);
        box.winId();
        if (QWidget* owner = Owner(&box)) box.windowHandle()->setTransientParent(owner->windowHandle());
        QEventLoop loop;
        connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
        box.show();
        box.raise();
        box.activateWindow();
        loop.exec();
    }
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

void QtToolkit::SessionEnding() {
    std::vector<std::function<void()>> handlers;
    for (auto& [name, o] : open_)
        if (o->window && o->handlers.sessionEnding) handlers.push_back(o->handlers.sessionEnding);
    for (auto& h : handlers) h();
}

void QtToolkit::RegisterCleanup(std::function<void()> cleanup) {
    end_.SetCleanup(std::move(cleanup));
}

void QtToolkit::AddShutdownStep(std::function<void()> step) {
    end_.AddStep(std::move(step));
}

void QtToolkit::EndProgram(int code) {
    if (std::this_thread::get_id() != guiThread_) {
        if (!end_.Ending())
            QMetaObject::invokeMethod(
                this, [this, code] { EndProgram(code); }, Qt::QueuedConnection);
        for (;;) pause();  // the GUI thread ends the process; this thread never continues
    }
    code = end_.CodeFor(code);  // a session end or a signal during the fatal stop's box changes nothing
    if (!end_.Ending() && endingWatch_) endingWatch_(code);
    end_.Run(
        code,
        [this] {
            auto all = std::move(open_);
            open_.clear();
            for (auto& [name, o] : all) {
                if (o->tray) o->tray->hide();
                o->tray.reset();
                if (o->window) delete o->window.data();
            }
        },
        [](int c) { std::_Exit(c & 0xFF); });
}

void QtToolkit::FatalError(const std::string& message) {
    if (std::this_thread::get_id() != guiThread_) {
        QMetaObject::invokeMethod(
            this, [this, message] { FatalError(message); }, Qt::QueuedConnection);
        for (;;) pause();
    }
    end_.BeginFatal();
    std::fprintf(stderr, "错误: %s\n", message.c_str());
    MessageBox(message, "错误", kMbStopOk);
    EndProgram(255);
}

}  // namespace mj::platform::qt
