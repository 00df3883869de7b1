#pragma once

#include <span>
#include <string_view>

namespace mg::erpgen {

// Word lists the demo company is made of (Argentine names, places and products). Static data.
struct Locality {
  std::string_view province;  // gva18 code
  std::string_view name;
  std::string_view postal_code;
};

std::span<const std::string_view> Surnames();
std::span<const std::string_view> GivenNames();
std::span<const std::string_view> ShopKinds();  // "Almacén", "Autoservicio"...
std::span<const std::string_view> ShopNames();  // "La Esquina", "Don José"...
std::span<const std::string_view> Streets();
std::span<const Locality> Localities();
// Brands of an article family (sta29 code); any unknown family gets the cold-cuts brands.
std::span<const std::string_view> BrandsOf(std::string_view family);

// A product line of an article family: the product word, its sizes and its tax rate code.
struct Product {
  std::string_view family;  // sta29 code
  std::string_view name;
  std::span<const std::string_view> sizes;
  int vat_code;       // gva41: 1 = 21 %, 2 = 10.5 %, 3 = exempt
  int internal_code;  // gva41 internal tax code, 0 for none
  bool by_weight;     // sold by the kilogram, with the piece as second stock unit
};
std::span<const Product> Products();

}  // namespace mg::erpgen
