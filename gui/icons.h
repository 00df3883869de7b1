#pragma once

#include <QIcon>

namespace mg::gui {

// The server's own icons, drawn in code (no image files to install): the program and tray icon,
// and the three tool buttons of the main window.
QIcon AppIcon();
QIcon ParametersIcon();  // "Parámetros": a gear
QIcon DevicesIcon();     // "Dispositivos Registrados": a hand-held device
QIcon ClearLogIcon();    // "Limpiar LOG": a sheet with a red cross

}  // namespace mg::gui
