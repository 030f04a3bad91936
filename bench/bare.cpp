// The peers of the start-up benchmark: a bare Qt Widgets program that shows one empty window, or (with
// --content) a window of the same size with a dozen Chinese buttons and labels in the same CJK font and a
// tray icon, which is what the program's main window shows.
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSystemTrayIcon>
#include <QWidget>

#include <cstring>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const bool content = argc > 1 && std::strcmp(argv[1], "--content") == 0;
    QWidget w;
    w.setWindowTitle("bare-peer");
    w.resize(368, 306);
    if (!content) {
        w.show();
        return QApplication::exec();
    }
    QFont f = QApplication::font();
    f.setFamilies({f.family(), "Noto Sans CJK SC", "WenQuanYi Micro Hei"});
    f.setPixelSize(12);
    QApplication::setFont(f);
    const char* captions[] = {"在线视频搜索", "电影下载搜索", "网盘资源搜索", "在线网络电视",
                              "使用图文教程", "关于本软件",   "检查新版本",   "退出",
                              "播放器下载",   "论坛交流",     "版本信息:",    "下载速度:"};
    int i = 0;
    for (const char* c : captions) {
        QWidget* control = i < 10 ? static_cast<QWidget*>(new QPushButton(QString::fromUtf8(c), &w))
                                  : static_cast<QWidget*>(new QLabel(QString::fromUtf8(c), &w));
        control->setGeometry(8 + (i % 3) * 120, 12 + (i / 3) * 40, 110, 28);
        ++i;
    }
    QPixmap icon(32, 32);
    icon.fill(Qt::darkCyan);
    QSystemTrayIcon tray{QIcon(icon)};
    tray.setToolTip(QString::fromUtf8("觅剧通"));
    tray.show();
    w.show();
    return QApplication::exec();
}
