#pragma once

#include <string>

namespace mg::erpgen {

// A PNG image (8-bit RGB) of the given size with a soft diagonal gradient and a light frame: the
// sample background of printed quotations. Returns the file's bytes.
std::string BackgroundPng(int width, int height);

}  // namespace mg::erpgen
