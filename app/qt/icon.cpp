#include "app/qt/icon.h"

#include <QColor>
#include <QPainter>
#include <QPolygonF>
#include <QRectF>
#include <vector>

namespace pagewick {
namespace {

// One shape of the design, in the 32 x 32 grid. A line uses the first two points; a polygon all
// of them. No pen colour means no outline; no fill colour means no filling.
struct Shape {
  enum Kind { kRect, kLine, kDisc, kPolygon } kind;
  QRectF box;        // the rectangle, or the disc's bounding square
  qreal radius = 0;  // a rectangle's corner radius; 0 for square corners
  std::vector<QPointF> points;
  QColor pen;  // 1 unit wide
  QColor fill;
};

const std::vector<Shape>& Design() {
  const QColor paper(0xf6, 0xf1, 0xe2);
  static const std::vector<Shape> shapes = {
      // The pages, seen from below the cover.
      {Shape::kRect, {7.5, 22.5, 19, 6}, 1.5, {}, QColor(0x8a, 0x7f, 0x6a), paper},
      {Shape::kLine, {}, 0, {{9, 24.5}, {25, 24.5}}, QColor(0xc9, 0xbf, 0xa8), {}},
      {Shape::kLine, {}, 0, {{9, 26.5}, {25, 26.5}}, QColor(0xc9, 0xbf, 0xa8), {}},
      // The cover with its spine and a title plate.
      {Shape::kRect, {4.5, 2.5, 22, 22}, 2, {}, QColor(0x1b, 0x3f, 0x6e), QColor(0x2f, 0x6d, 0xb5)},
      {Shape::kRect, {5, 3, 4, 21}, 0, {}, {}, QColor(0x1e, 0x4f, 0x8a)},
      {Shape::kRect, {12, 7, 11, 5}, 1, {}, {}, paper},
      // The download badge: a green disc with a white arrow pointing down.
      {Shape::kDisc, {15, 14, 16, 16}, 0, {}, QColor(0x1d, 0x7a, 0x34), QColor(0x2e, 0xad, 0x4b)},
      {Shape::kRect, {21.2, 16, 3.6, 6}, 0, {}, {}, Qt::white},
      {Shape::kPolygon, {}, 0, {{18, 21.5}, {28, 21.5}, {23, 27.5}}, {}, Qt::white},
  };
  return shapes;
}

void Paint(QPainter& painter, const Shape& shape) {
  // Lines end square, corners are bevelled: SVG is told the same below.
  painter.setPen(shape.pen.isValid()
                     ? QPen(shape.pen, 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin)
                     : QPen(Qt::NoPen));
  painter.setBrush(shape.fill.isValid() ? QBrush(shape.fill) : QBrush(Qt::NoBrush));
  switch (shape.kind) {
    case Shape::kRect:
      if (shape.radius > 0) {
        painter.drawRoundedRect(shape.box, shape.radius, shape.radius);
      } else {
        painter.drawRect(shape.box);
      }
      break;
    case Shape::kLine:
      painter.drawLine(shape.points[0], shape.points[1]);
      break;
    case Shape::kDisc:
      painter.drawEllipse(shape.box);
      break;
    case Shape::kPolygon:
      painter.drawPolygon(QPolygonF(QList<QPointF>(shape.points.begin(), shape.points.end())));
      break;
  }
}

QByteArray Number(qreal value) { return QByteArray::number(value, 'g', 6); }

QByteArray SvgPaint(const Shape& shape) {
  QByteArray paint =
      " fill=\"" + (shape.fill.isValid() ? shape.fill.name().toLatin1() : "none") + "\"";
  if (shape.pen.isValid()) {
    paint += " stroke=\"" + shape.pen.name().toLatin1() +
             "\" stroke-width=\"1\" stroke-linecap=\"square\" stroke-linejoin=\"bevel\"";
  }
  return paint;
}

QByteArray SvgElement(const Shape& shape) {
  const QRectF& b = shape.box;
  switch (shape.kind) {
    case Shape::kRect: {
      QByteArray element = "<rect x=\"" + Number(b.x()) + "\" y=\"" + Number(b.y()) +
                           "\" width=\"" + Number(b.width()) + "\" height=\"" + Number(b.height()) +
                           "\"";
      if (shape.radius > 0) element += " rx=\"" + Number(shape.radius) + "\"";
      return element + SvgPaint(shape) + "/>";
    }
    case Shape::kLine:
      return "<line x1=\"" + Number(shape.points[0].x()) + "\" y1=\"" +
             Number(shape.points[0].y()) + "\" x2=\"" + Number(shape.points[1].x()) + "\" y2=\"" +
             Number(shape.points[1].y()) + "\"" + SvgPaint(shape) + "/>";
    case Shape::kDisc:
      return "<circle cx=\"" + Number(b.center().x()) + "\" cy=\"" + Number(b.center().y()) +
             "\" r=\"" + Number(b.width() / 2) + "\"" + SvgPaint(shape) + "/>";
    case Shape::kPolygon: {
      QByteArray points;
      for (const QPointF& p : shape.points) {
        if (!points.isEmpty()) points += ' ';
        points += Number(p.x()) + "," + Number(p.y());
      }
      return "<polygon points=\"" + points + "\"" + SvgPaint(shape) + "/>";
    }
  }
  return {};
}

QImage Draw(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.scale(size / 32.0, size / 32.0);
  for (const Shape& shape : Design()) Paint(painter, shape);
  painter.end();
  return image;
}

}  // namespace

QImage DrawIcon(int size) {
  // The application and the window both show the 32 x 32 picture at start-up: it is drawn once
  // and shared (a QImage copy shares the pixels until one of them is changed).
  if (size == 32) {
    static const QImage drawn = Draw(32);
    return drawn;
  }
  return Draw(size);
}

QByteArray IconSvg() {
  QByteArray svg =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"32\" height=\"32\" "
      "viewBox=\"0 0 32 32\">\n";
  for (const Shape& shape : Design()) svg += "  " + SvgElement(shape) + "\n";
  return svg + "</svg>\n";
}

}  // namespace pagewick
