#include "apps/mobilegate/init_demo.h"

#include <iostream>

namespace mg {

int RunInitDemo(const AppOptions& options) {
  // The demo company builder is not part of this build yet.
  std::cerr << "No se puede crear la empresa demo en " << *options.init_demo
            << ": esta compilación no incluye el generador de la empresa demo" << std::endl;
  return 2;
}

}  // namespace mg
