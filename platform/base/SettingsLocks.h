#pragma once

namespace kelo {

// Removes the empty lock files of the settings files in the configuration folder: a client ended between
// creating a lock and writing its owner into it leaves one, and the next writer would wait until it is 30 s
// old. Only for the one running client (after its single-instance claim). Returns how many went.
int removeAbandonedSettingsLocks();

// Removes the temporary files of the settings files in the configuration folder ("kelo.ini.AbC123"): a client
// ended while writing one leaves its unfinished copy beside the intact file. Same rule as above. Returns how many
// went.
int removeAbandonedSettingsTemporaries();

} // namespace kelo
