// The skin engine: a shared library the program writes out and loads by name. It restyles the whole
// application, windows opened later included, through the application's palette and style sheet.
#include <QApplication>
#include <QEvent>
#include <QFont>
#include <QPalette>
#include <QWidget>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

#include "platform/engines/skinformat/SkinFormat.h"

namespace {

using namespace mj::skin;

QString Hex(const Skin& s, const char* key) {
    return QString::fromStdString(s.Get(key));
}

QColor Colour(const Skin& s, const char* key) {
    Rgb c;
    ParseColour(s.Get(key), c);
    return QColor(c.r, c.g, c.b);
}

QString StyleSheet(const Skin& s) {
    const QString r = QString::fromStdString(s.Get("radius", "0")) + "px";
    QString css =
        QString(
            "QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: %4; padding: 0 2px; }"
            "QPushButton:hover { background: %5; }"
            "QPushButton:pressed { background: %6; }"
            "QPushButton:disabled { background: %7; color: %8; }"
            "QGroupBox { border: 1px solid %3; border-radius: %4; margin-top: 7px; }"
            "QGroupBox::title { subcontrol-origin: margin; left: 6px; padding: 0 2px; }"
            "QLineEdit, QPlainTextEdit { background: %9; color: %10; border: 1px solid %3; }"
            "QPlainTextEdit[readOnly=\"true\"] { background: %11; color: %12; }"
            "QComboBox { background: %1; color: %2; border: 1px solid %3; border-radius: %4; padding-left: 4px; }"
            "QComboBox:disabled { background: %7; color: %8; }"
            "QComboBox QAbstractItemView { background: %9; color: %10; selection-background-color: %13; }"
            // What has the keyboard is framed in the skin's accent: a caret blinks, and a list box has none.
            "QLineEdit:focus, QPlainTextEdit:focus, QComboBox:focus { border: 1px solid %13; }"
            "QProgressBar { background: %14; border: 1px solid %3; border-radius: %4; }"
            "QProgressBar::chunk { background: %13; border-radius: %4; }")
            .arg(Hex(s, "button"), Hex(s, "button.text"), Hex(s, "border"), r, Hex(s, "button.hover"),
                 Hex(s, "button.pressed"), Hex(s, "button.disabled"), Hex(s, "button.disabled.text"), Hex(s, "edit"))
            .arg(Hex(s, "edit.text"), Hex(s, "window"), Hex(s, "text"), Hex(s, "progress.chunk"), Hex(s, "progress"));
    return css;
}

// Colours a window definition gives its controls stay, unless the skin may recolour them: then each one the
// skin maps is shown in the skin's colour. The toolkit marks a definition's colour on the control.
class Recolourer : public QObject {
public:
    static Recolourer& Instance() {
        static auto* r = [] {
            auto* made = new Recolourer;  // lives as long as the application
            qApp->installEventFilter(made);
            return made;
        }();
        return *r;
    }
    void Use(std::map<QRgb, QColor> map) {
        map_ = std::move(map);
        // Another copy of this library loaded from another file may have attached a skin before; only the
        // engine that attached the last one recolours.
        qApp->setProperty("mj.recolourer", QVariant::fromValue(static_cast<void*>(this)));
        for (QWidget* w : QApplication::allWidgets()) {
            Recolour(w);
            w->update();  // a hyperlink draws in the link colours just set
        }
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() == QEvent::Polish && o->isWidgetType() &&
            qApp->property("mj.recolourer").value<void*>() == static_cast<void*>(this))
            Recolour(static_cast<QWidget*>(o));
        return false;
    }

private:
    void Recolour(QWidget* w) {
        const QVariant own = w->property("mjTextColour");
        if (!own.isValid()) return;
        const QColor defined = own.value<QColor>();
        const auto it = map_.find(defined.rgb());
        const QColor shown = it == map_.end() ? defined : it->second;
        QPalette p = w->palette();
        if (p.color(QPalette::WindowText) == shown) return;
        for (auto role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText}) p.setColor(role, shown);
        w->setPalette(p);
    }
    std::map<QRgb, QColor> map_;
};

void Recolour(const Skin& s) {
    std::map<QRgb, QColor> map;
    const bool may = s.flags & kFlagMayRecolour;
    if (may)
        for (const auto& [key, value] : s.values)
            if (key.rfind("map.", 0) == 0)
                map[QColor(QLatin1Char('#') + QString::fromStdString(key.substr(4))).rgb()] =
                    QColor(QString::fromStdString(value));
    // The hyperlink control reads its colours here; none set means its own.
    for (const char* key : {"link", "link.hover", "link.visited"}) {
        const std::string v = may ? s.Get(key) : std::string();
        qApp->setProperty((std::string("mj.") + key).c_str(), v.empty() ? QVariant() : QVariant(QColor(v.c_str())));
    }
    Recolourer::Instance().Use(std::move(map));
}

void Apply(const Skin& s) {
    QPalette p = QApplication::palette();
    p.setColor(QPalette::Window, Colour(s, "window"));
    p.setColor(QPalette::WindowText, Colour(s, "text"));
    p.setColor(QPalette::Button, Colour(s, "button"));
    p.setColor(QPalette::ButtonText, Colour(s, "button.text"));
    p.setColor(QPalette::Base, Colour(s, "edit"));
    p.setColor(QPalette::Text, Colour(s, "edit.text"));
    p.setColor(QPalette::Highlight, Colour(s, "progress.chunk"));
    QApplication::setPalette(p);
    if (const std::string family = s.Get("font.family"); !family.empty() || !s.Get("font.size").empty()) {
        QFont f = QApplication::font();
        if (!family.empty()) {
            QStringList families = f.families();
            families.prepend(QString::fromStdString(family));
            f.setFamilies(families);
        }
        if (const std::string size = s.Get("font.size"); !size.empty()) f.setPixelSize(std::stoi(size));
        QApplication::setFont(f);
    }
    qApp->setStyleSheet(StyleSheet(s));
    Recolour(s);
}

// The file's bytes, when it is a regular file of a skin's size. Never waits on a pipe or follows a link: a FIFO
// planted at the path would otherwise hold the program before its event loop.
bool ReadSkinFile(const char* path, std::vector<unsigned char>& bytes) {
    const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size <= static_cast<off_t>(kMaxFileSize);
    char buf[8192];
    while (ok) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            ok = n == 0;
            break;
        }
        bytes.insert(bytes.end(), buf, buf + n);
        ok = bytes.size() <= kMaxFileSize;
    }
    ::close(fd);
    return ok;
}

}  // namespace

extern "C" {

// Attaches the skin in the file; on any refusal nothing changes.
__attribute__((visibility("default"))) int SkinAttachEx(const char* path, const char* password) {
    if (!qApp) return kNoApplication;
    Skin skin;
    const Result r = Load(path, password, ReadSkinFile, skin);
    if (r == kAttached) Apply(skin);
    return r;
}

// Puts the desktop's own look back: no skin attached.
__attribute__((visibility("default"))) int SkinAttach() {
    if (!qApp) return kNoApplication;
    qApp->setStyleSheet(QString());
    QApplication::setPalette(QPalette());
    Recolour(Skin{});
    return kAttached;
}
}
