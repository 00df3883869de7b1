/*
 * Holds the demo's fixed word lists as constexpr arrays of string_view, Locality and Product, and
 * hands each out through an accessor that returns a span over the array's static storage, so
 * callers read them for the whole run without copying or owning anything. Products tie the lists
 * together: each names a family code that BrandsOf maps to a brand list, and carries a span into
 * one of the size arrays. Because those spans point at other arrays in this file, the size arrays
 * are declared before kProducts, and all of them live as long as the program.
 */
#include "tools/erpgen/demo_names.h"

#include <array>

namespace mg::erpgen {

namespace {

using S = std::string_view;

// Each entry is wrapped in S so that std::array deduces string_view elements; plain literals would
// deduce const char* and could not convert to the span<const string_view> the accessors return.
// This list holds 60 surnames, 6 to a row.
constexpr std::array kSurnames = {
    S("González"),  S("Rodríguez"), S("Gómez"),   S("Fernández"), S("López"),    S("Díaz"),
    S("Martínez"),  S("Pérez"),     S("García"),  S("Sánchez"),   S("Romero"),   S("Sosa"),
    S("Álvarez"),   S("Torres"),    S("Ruiz"),    S("Ramírez"),   S("Flores"),   S("Acosta"),
    S("Benítez"),   S("Medina"),    S("Suárez"),  S("Herrera"),   S("Aguirre"),  S("Pereyra"),
    S("Gutiérrez"), S("Giménez"),   S("Molina"),  S("Silva"),     S("Castro"),   S("Rojas"),
    S("Ortiz"),     S("Núñez"),     S("Luna"),    S("Juárez"),    S("Cabrera"),  S("Ríos"),
    S("Ferreyra"),  S("Godoy"),     S("Morales"), S("Domínguez"), S("Moreno"),   S("Peralta"),
    S("Vega"),      S("Carrizo"),   S("Quiroga"), S("Castillo"),  S("Ledesma"),  S("Muñoz"),
    S("Ojeda"),     S("Ponce"),     S("Vera"),    S("Vázquez"),   S("Villalba"), S("Cardozo"),
    S("Navarro"),   S("Ramos"),     S("Arias"),   S("Coronel"),   S("Córdoba"),  S("Figueroa")};

// Given names, 36 of them, deduced the same way as the surnames; nothing here pairs a given name
// with a surname.
constexpr std::array kGivenNames = {
    S("Juan"),    S("María"),  S("Carlos"),   S("Ana"),       S("Jorge"),   S("Laura"),
    S("Luis"),    S("Silvia"), S("Daniel"),   S("Graciela"),  S("Roberto"), S("Patricia"),
    S("Miguel"),  S("Marta"),  S("José"),     S("Claudia"),   S("Ricardo"), S("Susana"),
    S("Alberto"), S("Mónica"), S("Sergio"),   S("Alejandra"), S("Gustavo"), S("Andrea"),
    S("Pablo"),   S("Lucía"),  S("Diego"),    S("Valeria"),   S("Martín"),  S("Florencia"),
    S("Hernán"),  S("Romina"), S("Fernando"), S("Carolina"),  S("Marcelo"), S("Natalia")};

// Kinds of shop, kept apart from kShopNames so a caller can combine any kind with any name.
constexpr std::array kShopKinds = {
    S("Almacén"),      S("Autoservicio"), S("Kiosco"),    S("Maxikiosco"),    S("Despensa"),
    S("Supermercado"), S("Minimercado"),  S("Mayorista"), S("Distribuidora"), S("Panadería"),
    S("Rotisería"),    S("Forrajería"),   S("Dietética"), S("Verdulería"),    S("Carnicería")};

// Shop names, 25 of them, meant to follow a shop kind; some already start with an article or a
// title, so they read as complete names.
constexpr std::array kShopNames = {
    S("La Esquina"),   S("Don José"),       S("El Sol"),       S("Los Hermanos"), S("Santa Rita"),
    S("San Cayetano"), S("El Progreso"),    S("La Económica"), S("Doña Rosa"),    S("El Trébol"),
    S("La Estrella"),  S("Los Pinos"),      S("El Puente"),    S("La Familia"),   S("Don Pedro"),
    S("El Ahorro"),    S("La Nueva"),       S("San Martín"),   S("El Faro"),      S("La Amistad"),
    S("Los Andes"),    S("El Buen Precio"), S("La Plaza"),     S("Del Barrio"),   S("El Molino")};

// Street names; some carry their "Av." prefix inside the string, so callers should use each entry
// as it stands rather than add a prefix of their own.
constexpr std::array kStreets = {S("Av. Rivadavia"),    S("Av. San Martín"), S("Belgrano"),
                                 S("Sarmiento"),        S("Mitre"),          S("Av. Corrientes"),
                                 S("Moreno"),           S("Urquiza"),        S("Av. Independencia"),
                                 S("Alsina"),           S("9 de Julio"),     S("25 de Mayo"),
                                 S("Lavalle"),          S("Tucumán"),        S("Av. Santa Fe"),
                                 S("Pueyrredón"),       S("Güemes"),         S("Dorrego"),
                                 S("Las Heras"),        S("Av. Colón"),      S("Maipú"),
                                 S("Entre Ríos"),       S("Italia"),         S("España"),
                                 S("Hipólito Yrigoyen")};

// Each Locality gives a province code, read as a gva18 code, then the locality's name and its
// postal code. Several localities share one province code; for example, the first three all use
// "00" and the next seven use "01". Because Locality is a literal type, the array is deduced and
// built at compile time like the string lists.
constexpr std::array kLocalities = {Locality{"00", "CABA", "C1043"},
                                    Locality{"00", "Palermo", "C1425"},
                                    Locality{"00", "Flores", "C1406"},
                                    Locality{"01", "La Plata", "B1900"},
                                    Locality{"01", "Quilmes", "B1878"},
                                    Locality{"01", "Morón", "B1708"},
                                    Locality{"01", "San Isidro", "B1642"},
                                    Locality{"01", "Lomas de Zamora", "B1832"},
                                    Locality{"01", "Mar del Plata", "B7600"},
                                    Locality{"01", "Bahía Blanca", "B8000"},
                                    Locality{"03", "Córdoba", "X5000"},
                                    Locality{"03", "Villa María", "X5900"},
                                    Locality{"03", "Río Cuarto", "X5800"},
                                    Locality{"12", "Rosario", "S2000"},
                                    Locality{"12", "Santa Fe", "S3000"},
                                    Locality{"12", "Rafaela", "S2300"},
                                    Locality{"07", "Mendoza", "M5500"},
                                    Locality{"07", "San Rafael", "M5600"},
                                    Locality{"14", "San Miguel de Tucumán", "T4000"},
                                    Locality{"05", "Paraná", "E3100"},
                                    Locality{"09", "Salta", "A4400"},
                                    Locality{"20", "Neuquén", "Q8300"}};

// One brand list per article family; BrandsOf picks among them by family code, this one for "01".
// The lists differ in length, and each accessor's span keeps its own size.
constexpr std::array kBrandsAlmacen = {
    S("Molinos"), S("Ledesma"), S("Marolio"),   S("Cañuelas"), S("Morixe"),
    S("Knorr"),   S("Natura"),  S("Playadito"), S("Taragüí"),  S("Campo Austral")};
constexpr std::array kBrandsBebidas = {S("Quilmes"), S("Manaos"),        S("Cunnington"),
                                       S("Baggio"),  S("Villa del Sur"), S("Andes"),
                                       S("Branca")};
constexpr std::array kBrandsLimpieza = {S("Ala"),    S("Magistral"), S("Poett"),
                                        S("Ayudín"), S("Cif"),       S("Vivere")};
constexpr std::array kBrandsPerfumeria = {S("Sedal"),  S("Plusbelle"), S("Colgate"),
                                          S("Rexona"), S("Dove"),      S("Kolynos")};
constexpr std::array kBrandsGolosinas = {S("Arcor"),     S("Bagley"),  S("Terrabusi"),
                                         S("Georgalos"), S("Felfort"), S("Cachafaz"),
                                         S("Guaymallén")};
constexpr std::array kBrandsLacteos = {S("La Serenísima"), S("Sancor"), S("Ilolay"), S("Tregar"),
                                       S("Milkaut")};
constexpr std::array kBrandsFiambres = {S("Paladini"), S("Don Satur"), S("Cagnoli"), S("Calchaquí"),
                                        S("Bocatti")};

// Size lists shared by the products below. A Product stores a span over one of these arrays rather
// than a copy, so every product that uses kSizesSmall sees the same three entries.
constexpr std::array kSizesSmall = {S("250 g"), S("500 g"), S("1 kg")};
constexpr std::array kSizesLiquid = {S("500 ml"), S("1 L"), S("1,5 L"), S("2,25 L")};
constexpr std::array kSizesBottle = {S("473 ml"), S("710 ml"), S("1 L")};
constexpr std::array kSizesPack = {S("x 1"), S("x 3"), S("x 6"), S("x 12")};
constexpr std::array kSizesCandy = {S("25 g"), S("50 g"), S("100 g"), S("x 20 u.")};
// Every product marked by_weight in kProducts uses this list, and no other product does.
constexpr std::array kSizesWeight = {S("x kg"), S("horma"), S("pieza")};
constexpr std::array kSizesClean = {S("500 ml"), S("750 ml"), S("1 L"), S("3 L"), S("5 L")};

// Each Product gives its family code, product word, size list, VAT code, internal tax code and
// by-weight flag, in that order. For example, "Cerveza rubia" is family "02", takes its sizes from
// kSizesBottle, has VAT code 1 (21 % per the gva41 codes) and internal code 10. Entries are
// grouped by family from "01" to "07", so each family's products sit next to one another.
constexpr std::array kProducts = {Product{"01", "Arroz largo fino", kSizesSmall, 1, 0, false},
                                  Product{"01", "Fideos spaghetti", kSizesSmall, 1, 0, false},
                                  Product{"01", "Fideos tirabuzón", kSizesSmall, 1, 0, false},
                                  Product{"01", "Harina 000", kSizesSmall, 2, 0, false},
                                  Product{"01", "Harina leudante", kSizesSmall, 2, 0, false},
                                  Product{"01", "Yerba mate", kSizesSmall, 1, 0, false},
                                  Product{"01", "Azúcar común", kSizesSmall, 1, 0, false},
                                  Product{"01", "Aceite de girasol", kSizesLiquid, 1, 0, false},
                                  Product{"01", "Puré de tomate", kSizesSmall, 1, 0, false},
                                  Product{"01", "Lentejas", kSizesSmall, 2, 0, false},
                                  Product{"01", "Galletitas de agua", kSizesPack, 1, 0, false},
                                  Product{"01", "Pan lactal", kSizesSmall, 2, 0, false},
                                  Product{"01", "Huevos blancos", kSizesPack, 3, 0, false},
                                  Product{"01", "Sal fina", kSizesSmall, 1, 0, false},
                                  Product{"02", "Gaseosa cola", kSizesLiquid, 1, 0, false},
                                  Product{"02", "Gaseosa lima limón", kSizesLiquid, 1, 0, false},
                                  Product{"02", "Agua mineral", kSizesLiquid, 1, 0, false},
                                  Product{"02", "Jugo de naranja", kSizesLiquid, 1, 0, false},
                                  Product{"02", "Cerveza rubia", kSizesBottle, 1, 10, false},
                                  Product{"02", "Cerveza negra", kSizesBottle, 1, 10, false},
                                  Product{"02", "Fernet", kSizesBottle, 1, 11, false},
                                  Product{"02", "Vino tinto malbec", kSizesBottle, 1, 0, false},
                                  Product{"02", "Bebida energizante", kSizesBottle, 1, 12, false},
                                  Product{"03", "Lavandina", kSizesClean, 1, 0, false},
                                  Product{"03", "Detergente", kSizesClean, 1, 0, false},
                                  Product{"03", "Jabón en polvo", kSizesSmall, 1, 0, false},
                                  Product{"03", "Limpiador de pisos", kSizesClean, 1, 0, false},
                                  Product{"03", "Suavizante", kSizesClean, 1, 0, false},
                                  Product{"04", "Shampoo", kSizesClean, 1, 0, false},
                                  Product{"04", "Acondicionador", kSizesClean, 1, 0, false},
                                  Product{"04", "Jabón de tocador", kSizesPack, 1, 0, false},
                                  Product{"04", "Pasta dental", kSizesCandy, 1, 0, false},
                                  Product{"04", "Desodorante", kSizesPack, 1, 0, false},
                                  Product{"05", "Alfajor triple", kSizesCandy, 1, 0, false},
                                  Product{"05", "Chocolate con leche", kSizesCandy, 1, 0, false},
                                  Product{"05", "Caramelos masticables", kSizesCandy, 1, 0, false},
                                  Product{"05", "Chicles", kSizesCandy, 1, 0, false},
                                  Product{"05", "Turrón de maní", kSizesCandy, 1, 0, false},
                                  Product{"06", "Leche entera", kSizesLiquid, 3, 0, false},
                                  Product{"06", "Yogur bebible", kSizesLiquid, 2, 0, false},
                                  Product{"06", "Manteca", kSizesSmall, 2, 0, false},
                                  Product{"06", "Dulce de leche", kSizesSmall, 2, 0, false},
                                  Product{"06", "Queso cremoso", kSizesWeight, 2, 0, true},
                                  Product{"06", "Queso rallado", kSizesSmall, 2, 0, false},
                                  Product{"07", "Jamón cocido", kSizesWeight, 1, 0, true},
                                  Product{"07", "Salame milán", kSizesWeight, 1, 0, true},
                                  Product{"07", "Mortadela", kSizesWeight, 1, 0, true},
                                  Product{"07", "Queso de máquina", kSizesWeight, 2, 0, true}};

}  // namespace

// The accessors return spans over the static arrays, so the data is never copied and the spans
// stay valid for the whole run; none of the spans is empty.
std::span<const std::string_view> Surnames() { return kSurnames; }
std::span<const std::string_view> GivenNames() { return kGivenNames; }
std::span<const std::string_view> ShopKinds() { return kShopKinds; }
std::span<const std::string_view> ShopNames() { return kShopNames; }
std::span<const std::string_view> Streets() { return kStreets; }
std::span<const Locality> Localities() { return kLocalities; }
// Family codes are tested in order from "01" to "06". Any other value, including "07", an empty
// view or a code this file does not know, falls through to the cold-cuts brands, so the function
// never returns an empty span.
std::span<const std::string_view> BrandsOf(std::string_view family) {
  if (family == "01")
    return kBrandsAlmacen;
  if (family == "02")
    return kBrandsBebidas;
  if (family == "03")
    return kBrandsLimpieza;
  if (family == "04")
    return kBrandsPerfumeria;
  if (family == "05")
    return kBrandsGolosinas;
  if (family == "06")
    return kBrandsLacteos;
  return kBrandsFiambres;
}
// Product spans carry their own size spans, which point into this file's static arrays and so
// remain valid for as long as the returned span does.
std::span<const Product> Products() { return kProducts; }

}  // namespace mg::erpgen
