#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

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

// The largest difference of one channel between two drawings of one size, both premultiplied
// (so that a pixel all but transparent cannot magnify a rounding).
int LargestChannelDifference(const QImage& a, const QImage& b) {
  const QImage x = a.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  const QImage y = b.convertToFormat(QImage::Format_ARGB32_Premultiplied);
  int largest = 0;
  for (int row = 0; row < x.height(); ++row) {
    for (int column = 0; column < x.width(); ++column) {
      const QRgb p = x.pixel(column, row);
      const QRgb q = y.pixel(column, row);
      largest = std::max({largest, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                          std::abs(qBlue(p) - qBlue(q)), std::abs(qAlpha(p) - qAlpha(q))});
    }
  }
  return largest;
}

// Antialiasing rounds by a level now and then differently on another processor's vector unit;
// a moved edge or a changed colour is many levels off.
constexpr int kRoundingLevels = 2;

// The Windows program's icon file is committed (its build has no Qt to draw it); it must hold
// this drawing at 16, 32, 48 and 256 pixels. scripts/make-windows-icon.sh writes it again.
TEST(Icon, TheWindowsIconFileHoldsTheSameDrawing) {
  QImageReader reader(QStringLiteral(PAGEWICK_WINDOWS_ICON), "ico");
  QSet<int> sizes;
  for (int i = 0; i < reader.imageCount(); ++i) {
    ASSERT_TRUE(reader.jumpToImage(i));
    const QImage stored = reader.read();
    ASSERT_FALSE(stored.isNull()) << reader.errorString().toStdString();
    SCOPED_TRACE(stored.width());
    const QImage drawn = DrawIcon(stored.width());
    ASSERT_EQ(stored.size(), drawn.size());
    EXPECT_LE(LargestChannelDifference(stored, drawn), kRoundingLevels)
        << "run scripts/make-windows-icon.sh";
    sizes.insert(stored.width());
  }
  EXPECT_EQ(sizes, (QSet<int>{16, 32, 48, 256}));
}

// The comparison above still sees what a changed drawing would change: a colour nudged by a few
// levels, or a shape moved by one pixel.
TEST(Icon, TheComparisonSeesAChangedColourOrShape) {
  const QImage drawn = DrawIcon(48);
  EXPECT_EQ(LargestChannelDifference(drawn, DrawIcon(48)), 0);
  QImage recoloured = drawn.convertToFormat(QImage::Format_ARGB32);
  for (int row = 0; row < recoloured.height(); ++row) {
    for (int column = 0; column < recoloured.width(); ++column) {
      const QRgb p = recoloured.pixel(column, row);
      if (qAlpha(p) == 255) {
        recoloured.setPixel(column, row,
                            qRgba(qRed(p), qGreen(p), std::min(255, qBlue(p) + 8), 255));
      }
    }
  }
  EXPECT_GT(LargestChannelDifference(drawn, recoloured), kRoundingLevels);
  const QImage moved = drawn.copy(1, 0, 48, 48);  // one pixel to the left
  EXPECT_GT(LargestChannelDifference(drawn, moved), kRoundingLevels);
}

}  // namespace
}  // namespace pagewick
