#include <gtest/gtest.h>

#include <QImage>
#include <QImageReader>
#include <QSet>
#include <QString>

#include "app/qt/icon.h"

namespace pagewick {
namespace {

// The drawing is one design at every size: scaled, the shapes stay where they are.
TEST(Icon, EverySizeIsTheSameDesign) {
  const QImage base = DrawIcon(32);
  EXPECT_TRUE(base.hasAlphaChannel());
  EXPECT_EQ(qAlpha(base.pixel(0, 0)), 0) << "the corners are transparent";
  for (int size : {16, 22, 24, 48, 64, 128, 256}) {
    SCOPED_TRACE(size);
    const QImage image = DrawIcon(size);
    ASSERT_EQ(image.size(), QSize(size, size));
    // Both brought to 16 x 16, it differs from the 32 pixel drawing only along some edges (the
    // thin lines are drawn thinner at the small sizes); a drawing that did not scale would differ
    // almost everywhere.
    auto small = [](const QImage& drawn) {
      return drawn.scaled(16, 16, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
          .convertToFormat(QImage::Format_ARGB32);
    };
    const QImage scaled = small(image);
    const QImage reference = small(base);
    int far = 0;
    for (int y = 0; y < 16; ++y) {
      for (int x = 0; x < 16; ++x) {
        const QRgb a = scaled.pixel(x, y);
        const QRgb b = reference.pixel(x, y);
        const int distance =
            std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                      std::abs(qBlue(a) - qBlue(b)), std::abs(qAlpha(a) - qAlpha(b))});
        if (distance > 64) ++far;
      }
    }
    EXPECT_LT(far, 16 * 16 / 5) << far << " pixels differ";
  }
}

TEST(Icon, TheSvgDrawsTheSameShapes) {
  const QByteArray svg = IconSvg();
  EXPECT_TRUE(svg.startsWith("<?xml"));
  EXPECT_TRUE(svg.contains("viewBox=\"0 0 32 32\""));
  EXPECT_EQ(svg.count("<rect"), 5);
  EXPECT_EQ(svg.count("<line"), 2);
  EXPECT_EQ(svg.count("<circle"), 1);
  EXPECT_EQ(svg.count("<polygon"), 1);
  EXPECT_TRUE(svg.contains("fill=\"#2f6db5\"")) << "the blue cover";
  EXPECT_TRUE(svg.contains("fill=\"#2ead4b\"")) << "the green badge";
}

// The Windows program's icon file is committed (its build has no Qt to draw it); it must hold
// this drawing at 16, 32, 48 and 256 pixels. scripts/make-windows-icon.sh writes it again.
TEST(Icon, TheWindowsIconFileHoldsTheSameDrawing) {
  QImageReader reader(QStringLiteral(PAGEWICK_WINDOWS_ICON), "ico");
  QSet<int> sizes;
  for (int i = 0; i < reader.imageCount(); ++i) {
    ASSERT_TRUE(reader.jumpToImage(i));
    const QImage stored = reader.read().convertToFormat(QImage::Format_ARGB32);
    ASSERT_FALSE(stored.isNull()) << reader.errorString().toStdString();
    SCOPED_TRACE(stored.width());
    const QImage drawn = DrawIcon(stored.width()).convertToFormat(QImage::Format_ARGB32);
    EXPECT_EQ(stored, drawn) << "run scripts/make-windows-icon.sh";
    sizes.insert(stored.width());
  }
  EXPECT_EQ(sizes, (QSet<int>{16, 32, 48, 256}));
}

}  // namespace
}  // namespace pagewick
