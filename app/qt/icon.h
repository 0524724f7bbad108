// The program's icon, drawn in code: a closed book with a green download badge, designed on a
// 32 x 32 grid. The one design gives every picture of the icon: the window shows DrawIcon(32)
// (with an alpha channel) in its caption bar; the build saves DrawIcon at each installed size
// and IconSvg as the scalable icon; the Windows program's .ico holds DrawIcon(16, 32, 48, 256).
// At other sizes the same shapes are scaled, so DrawIcon(64) is DrawIcon(32) drawn twice as big.
#pragma once

#include <QByteArray>
#include <QImage>

namespace pagewick {

// The design drawn at size x size pixels, premultiplied ARGB, transparent around the shapes.
QImage DrawIcon(int size = 32);

// The same design as a scalable SVG document (a 32 x 32 view box), UTF-8.
QByteArray IconSvg();

}  // namespace pagewick
