// Build tool: writes the program icon (nobelune.xpm) as a PNG file for the
// desktop entry.
#include "app/nobelune.xpm"

#include <QImage>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fputs("usage: make_icon OUTPUT.png\n", stderr);
        return 2;
    }
    QImage icon(nobelune_xpm);
    if (icon.isNull() || !icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
