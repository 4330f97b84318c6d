// Build tool: writes the program icon (nobelune.xpm) as a PNG file for the
// desktop entry, at 32 x 32 or at a multiple of it. A larger icon repeats
// every pixel as a square, so every size shows the same picture unblurred.
#include "app/nobelune.xpm"

#include <QImage>
#include <charconv>
#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    int size = 32;
    if (argc == 3) {
        const char* end = argv[2] + std::strlen(argv[2]);
        const auto [last, error] = std::from_chars(argv[2], end, size);
        if (error != std::errc() || last != end || size < 32 || size > 1024 || size % 32 != 0)
            size = 0;
    }
    if ((argc != 2 && argc != 3) || size == 0) {
        std::fputs(
            "usage: make_icon OUTPUT.png [SIZE]   (SIZE: 32, 64, ... 1024; 32 if left out)\n",
            stderr);
        return 2;
    }
    QImage icon(nobelune_xpm);
    if (!icon.isNull() && icon.width() != size)
        icon = icon.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    if (icon.isNull() || !icon.save(QString::fromLocal8Bit(argv[1]), "PNG")) {
        std::fprintf(stderr, "make_icon: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
