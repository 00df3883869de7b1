/*
 * Implements the pair and check commands. Both connect, send REG_APP_P2 through CheckAndStore, and
 * on an accepted answer write the new key and expiry into the state file. pair starts from a fresh
 * identity. Unless --code is given, it first requests a code and reads it from standard input.
 * check reuses the identity and key saved by an earlier run.
 */
#include "tools/devicesim/pair_commands.h"

#include <iostream>
#include <ostream>

#include "common/text.h"
#include "tools/devicesim/device_registration.h"

namespace mg::devicesim {
namespace {

constexpr char kDefaultStatePath[] = "./devicesim-state.json";

// Returns the value given for option `name`, or `fallback` when the option was not given.
std::string Option(const CliContext& c, const std::string& name, const std::string& fallback) {
  auto it = c.options.find(name);
  return it == c.options.end() ? fallback : it->second;
}

// Runs the check, stores the new key on success and reports; the exit code.
int CheckAndStore(CliContext& c, DeviceClient& client, DeviceState state,
                  const std::string& password) {
  // The request carries the stored device id, so the check speaks for the same device whose
  // identity keys the token.
  Request request = c.NewRequest("REG_APP_P2");
  request.device_id = state.device_id;
  CheckOutcome outcome = CheckRegistrationWith(client, request, password, state.identity);
  // Only kCorrect falls through to storing. Every other kind prints its reason to the error stream
  // and exits with 1.
  switch (outcome.kind) {
    case CheckOutcome::Kind::kCorrect:
      break;
    case CheckOutcome::Kind::kRefused:
      *c.out << outcome.frame << "\n";
      *c.err << "El servidor rechazó el registro\n";
      return 1;
    case CheckOutcome::Kind::kNoAnswer:
      *c.err << "Sin respuesta del servidor\n";
      return 1;
    case CheckOutcome::Kind::kUnreadable:
      *c.err << "La respuesta no se puede descifrar: " << outcome.frame << "\n";
      return 1;
  }
  // `answer` is set whenever the kind is kCorrect, and only that case reaches this line.
  state.secretkey = outcome.answer->secretkey;
  state.date = outcome.answer->date;
  std::string path = Option(c, "state", kDefaultStatePath);
  if (!SaveDeviceState(path, state)) {
    *c.err << "No se puede escribir " << path << "\n";
    return 1;
  }
  *c.out << "Registro correcto: " << outcome.answer->device_name << ", vence "
         << outcome.answer->date << "\n";
  return 0;
}

}  // namespace

int CliPair(CliContext& c) {
  DeviceState state;
  state.device_id = c.device_id;
  // A new random UUID is drawn on each run, so a successful pair writes an identity that replaces
  // any earlier one in the state file.
  state.identity = NewDeviceIdentity(Option(c, "device-name", c.device_id));
  auto client = c.Connect();
  if (!client) {
    return 1;
  }
  // With no --code, a new code is requested. The prompt goes to standard error, leaving standard
  // output for the result lines.
  std::string code = Option(c, "code", "");
  if (code.empty()) {
    if (!RequestPairing(*client, c.NewRequest("REG_APP_P1"))) {
      *c.err << "No se pudo enviar REG_APP_P1\n";
      return 1;
    }
    *c.err << "Código que muestra el registro del servidor: " << std::flush;
    if (!std::getline(std::cin, code)) {
      *c.err << "\nNo se ingresó el código\n";
      return 1;
    }
    // The typed line is trimmed before it becomes the token's password.
    code = Trim(code);
  }
  return CheckAndStore(c, *client, state, code);
}

int CliCheck(CliContext& c) {
  std::string path = Option(c, "state", kDefaultStatePath);
  std::optional<DeviceState> state = LoadDeviceState(path);
  // A state file without a key cannot key the token, so check stops before connecting.
  if (!state || state->secretkey.empty()) {
    *c.err << "Sin clave registrada en " << path << ": use primero 'pair'\n";
    return 1;
  }
  auto client = c.Connect();
  if (!client) {
    return 1;
  }
  // The key is copied first because `state` is moved into a by-value parameter of the same call,
  // and the order in which arguments are evaluated is unspecified.
  std::string key = state->secretkey;
  return CheckAndStore(c, *client, *std::move(state), key);
}

}  // namespace mg::devicesim
