// render_icon SVG DIR SIZE...: draws the SVG icon as DIR/parafold-SIZE.png at each size, at
// build time, so that the window and the desktop have an icon without Qt's SVG plugins.
#include <QGuiApplication>
#include <QImage>
#include <QImageReader>
#include <QString>
#include <cstdio>

int main(int argc, char* argv[]) {
  QGuiApplication app(argc, argv);
  if (argc < 4) {
    std::fputs("usage: render_icon SVG DIR SIZE...\n", stderr);
    return 2;
  }
  const QString svg = QString::fromLocal8Bit(argv[1]);
  const QString dir = QString::fromLocal8Bit(argv[2]);
  for (int i = 3; i < argc; ++i) {
    const int size = QString::fromLatin1(argv[i]).toInt();
    QImageReader reader(svg);
    // Drawn at each size, not scaled down from one image, so that small icons stay sharp.
    reader.setScaledSize(QSize(size, size));
    const QImage image = reader.read();
    const QString png = dir + QStringLiteral("/parafold-%1.png").arg(size);
    if (image.isNull() || !image.save(png)) {
      std::fprintf(stderr, "render_icon: %s at %d: %s\n", argv[1], size,
                   image.isNull() ? qUtf8Printable(reader.errorString()) : "cannot write the PNG");
      return 1;
    }
  }
  return 0;
}
