#pragma once

#include <cstddef>

namespace mg::db {

// Closes the handles of the reserves (SqlitePool and the kept ODBC handles) once they have been
// unused for the idle time (ConnectionPoolIdleSeconds), also when no further connection comes
// to take or give one: a server left alone goes back to the files and sockets it had open at
// rest. One thread for the process, started with the reserve (SetConnectionPool with a size) so
// that it belongs to the process at rest: it sleeps while no reserve holds a handle, and once a
// reserve has kept one (WakeReserveSweeper) it looks every quarter of the idle time (at least
// every 250 ms, at most every second) until the reserves are empty again. Thread-safe.
void StartReserveSweeper();
void WakeReserveSweeper();

// Closes, in every reserve, the handles idle for longer than the idle time; returns the handles
// the reserves still hold. What the sweeper's thread runs; tests call it directly.
size_t CloseExpiredReserveHandles();

}  // namespace mg::db
