// Saves the program's icon for installation and for the Windows program, from the one drawing
// of app/icon.h:
//   make_icon --hicolor DIR NAME  writes DIR/<n>x<n>/apps/NAME.png for the freedesktop sizes and
//                                 DIR/scalable/apps/NAME.svg
//   make_icon --ico FILE          writes a Windows icon file with the 16, 32, 48 and 256 pixel
//                                 images: 32-bit bitmaps with alpha, the 256 one as PNG
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QtEndian>
#include <cstdio>
#include <vector>

#include "app/qt/icon.h"

namespace {

constexpr int kHicolorSizes[] = {16, 22, 24, 32, 48, 64, 128, 256};
constexpr int kIcoSizes[] = {16, 32, 48, 256};

void Append16(QByteArray& out, quint16 value) {
  value = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&value), 2);
}
void Append32(QByteArray& out, quint32 value) {
  value = qToLittleEndian(value);
  out.append(reinterpret_cast<const char*>(&value), 4);
}

// One image as an icon file stores it: a bitmap header of twice the height (colour, then mask),
// straight BGRA rows from the bottom up, then the AND mask (1 = see-through), rows padded to
// 32 bits. The 256 pixel image is stored as PNG, as Windows expects for that size.
QByteArray IconImage(const QImage& drawn) {
  const QImage image = drawn.convertToFormat(QImage::Format_ARGB32);
  const int size = image.width();
  QByteArray out;
  if (size >= 256) {
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return out;
  }
  Append32(out, 40);
  Append32(out, size);
  Append32(out, size * 2);
  Append16(out, 1);
  Append16(out, 32);
  for (int i = 0; i < 6; ++i) Append32(out, 0);
  for (int y = size - 1; y >= 0; --y) {
    for (int x = 0; x < size; ++x) Append32(out, image.pixel(x, y));  // 0xAARRGGBB: B, G, R, A
  }
  const int maskRowBytes = (size + 31) / 32 * 4;
  for (int y = size - 1; y >= 0; --y) {
    QByteArray row(maskRowBytes, '\0');
    for (int x = 0; x < size; ++x) {
      if (qAlpha(image.pixel(x, y)) == 0) row[x / 8] = char(row[x / 8] | (0x80 >> (x % 8)));
    }
    out += row;
  }
  return out;
}

QByteArray IconFile() {
  std::vector<QByteArray> images;
  for (int size : kIcoSizes) images.push_back(IconImage(pagewick::DrawIcon(size)));
  QByteArray out;
  Append16(out, 0);  // reserved
  Append16(out, 1);  // an icon
  Append16(out, static_cast<quint16>(images.size()));
  quint32 offset = 6 + 16 * static_cast<quint32>(images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const int size = kIcoSizes[i];
    out.append(char(size >= 256 ? 0 : size));  // width; 0 stands for 256
    out.append(char(size >= 256 ? 0 : size));  // height
    out.append('\0');                          // no palette
    out.append('\0');                          // reserved
    Append16(out, 1);                          // planes
    Append16(out, 32);                         // bits per pixel
    Append32(out, static_cast<quint32>(images[i].size()));
    Append32(out, offset);
    offset += static_cast<quint32>(images[i].size());
  }
  for (const QByteArray& image : images) out += image;
  return out;
}

bool Write(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
}

}  // namespace

int main(int argc, char** argv) {
  const QString mode = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  if (mode == QLatin1String("--hicolor") && argc == 4) {
    const QDir root(QString::fromLocal8Bit(argv[2]));
    const QString name = QString::fromLocal8Bit(argv[3]);
    for (int size : kHicolorSizes) {
      const QString folder = QStringLiteral("%1x%1/apps").arg(size);
      const QString path = root.filePath(folder + "/" + name + ".png");
      if (!root.mkpath(folder) || !pagewick::DrawIcon(size).save(path, "PNG")) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
        return 1;
      }
    }
    const QString path = root.filePath("scalable/apps/" + name + ".svg");
    if (!root.mkpath(QStringLiteral("scalable/apps")) || !Write(path, pagewick::IconSvg())) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], qPrintable(path));
      return 1;
    }
    return 0;
  }
  if (mode == QLatin1String("--ico") && argc == 3) {
    if (!Write(QString::fromLocal8Bit(argv[2]), IconFile())) {
      std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
      return 1;
    }
    return 0;
  }
  std::fprintf(stderr, "usage: %s --hicolor DIR NAME | --ico FILE\n", argv[0]);
  return 2;
}
