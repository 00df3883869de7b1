#pragma once

#include <QList>
#include <QString>
#include <functional>

class QWidget;

namespace mg::shots {

// Saves the screen area of the windows given under the name given (and checks their texts).
using Disparar = std::function<void(const QString& name, const QList<QWidget*>& windows)>;

// The configuration windows on the demo home whose databases are open: every page of
// "Parámetros", seller 01's options, both login pages, the first-run window and the installation
// wizard after "&Conectar" (with the "Conexión Correcta" box). Operator dialogs are scripted while
// they are shown; the module connections are open again when it returns. `parent` is the main
// window.
void ShootConfigWindows(const Disparar& disparar, QWidget* parent);

}  // namespace mg::shots
