/*
 * Loads the picture numbered id from the compiled-in Qt resource path.
 */
#include "Pictures.h"

#include <QString>

namespace zevlo::resources {

QImage PictureResource(int id) {
    return QImage(QStringLiteral(":/pictures/%1.png").arg(id));
}

} // namespace zevlo::resources
