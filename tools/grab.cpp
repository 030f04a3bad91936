// Saves the screen of the current display as a PNG, or a part of it: tools/grab out.png [x y width height]
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>

#include <cstdlib>

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 2 && argc != 6) return 2;
    int part[4] = {0, 0, -1, -1};
    for (int i = 0; argc == 6 && i < 4; ++i) part[i] = std::atoi(argv[2 + i]);
    return QGuiApplication::primaryScreen()->grabWindow(0, part[0], part[1], part[2], part[3]).save(argv[1], "PNG") ? 0
                                                                                                                    : 1;
}
