// Build tool: writes the program's picture at one icon size (PNG), smoothly scaled.
// Usage: scale_icon IN.png OUT.png SIZE
#include <QImage>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: scale_icon IN.png OUT.png SIZE\n");
        return 2;
    }
    const int size = std::atoi(argv[3]);
    QImage in(QString::fromLocal8Bit(argv[1]));
    if (in.isNull() || size <= 0) {
        std::fprintf(stderr, "scale_icon: cannot read %s\n", argv[1]);
        return 1;
    }
    const QImage out = in.convertToFormat(QImage::Format_ARGB32)
                           .scaled(size, size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return out.save(QString::fromLocal8Bit(argv[2]), "PNG") ? 0 : 1;
}
