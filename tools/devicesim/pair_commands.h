#pragma once

#include "tools/devicesim/cli.h"

namespace mg::devicesim {

// pair: sends REG_APP_P1, asks on standard input for the code the server shows in its log, then
// sends REG_APP_P2 with a token keyed by that code and stores the issued key in the state file
// (--state, default ./devicesim-state.json). With --code the code of an earlier REG_APP_P1 is
// used and no new one is requested. --device-name names the device (default: the device id).
// 0 when the server accepted the code.
int CliPair(CliContext& context);

// check: a registration check (REG_APP_P2) with the key of the state file; stores the new key
// the server issues. 0 when the server accepted the key.
int CliCheck(CliContext& context);

}  // namespace mg::devicesim
