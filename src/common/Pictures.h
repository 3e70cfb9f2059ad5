#pragma once
// The program's own pictures, drawn rather than shipped as files: the menu's logo and the
// start-up splash.
#include <QPixmap>
#include <QSize>

namespace pictures {

QPixmap logo(QSize pixels);
QPixmap splash(QSize pixels);

}
