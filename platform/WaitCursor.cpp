/*
 * Sets Qt's override wait cursor only when a QGuiApplication runs, and restores it only in that
 * case; without a graphical application nothing is set, and nested guards push and pop Qt's cursor
 * stack in pairs.
 */
#include "WaitCursor.h"

#include <QCursor>
#include <QGuiApplication>

namespace zevlo {

WaitCursor::WaitCursor() {
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(QCursor(Qt::WaitCursor));
        active_ = true;
    }
}

WaitCursor::~WaitCursor() {
    if (active_)
        QGuiApplication::restoreOverrideCursor();
}

} // namespace zevlo
