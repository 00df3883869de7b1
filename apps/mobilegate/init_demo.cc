/*
 * Handles --init-demo. When the demo generator is compiled in, it creates the demo home and
 * returns 0, or prints the exception and returns 1; without the generator it prints why and
 * returns 2.
 */
#include "apps/mobilegate/init_demo.h"

#include <iostream>

#ifdef MG_HAVE_ERPGEN
#include "tools/erpgen/init_demo.h"
#endif

namespace mg {

int RunInitDemo(const AppOptions& options) {
#ifdef MG_HAVE_ERPGEN
  try {
    const auto home = erpgen::InitDemo(*options.init_demo, options.scale, options.force);
    std::cout << "Instalación de demostración creada en " << home.folder << std::endl;
    return 0;
  } catch (const std::exception& error) {
    std::cerr << error.what() << std::endl;
    return 1;
  }
#else
  std::cerr << "No se puede crear la empresa demo en " << *options.init_demo
            << ": esta compilación no incluye el generador de la empresa demo" << std::endl;
  return 2;
#endif
}

}  // namespace mg
