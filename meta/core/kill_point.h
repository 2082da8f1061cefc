// The places where a kill tests what the profile and the events keep. With QB_KILL_AT=NAME (or
// NAME:N, the N-th pass) in the environment, the game kills itself with SIGKILL there, exactly as
// `kill -9` or a power cut would stop it between two writes. Without it, a pass costs a compare.
#pragma once

namespace qb {

// Names in the order a battle passes them:
//   "battle-started"   the battle under way is on disk, before its first frame
//   "result-applied"   the result is counted in memory, nothing written yet
//   "result-written"   the profile holds the result and its events, the queue does not
//   "events-queued"    the events are in the queue, the profile still lists them
void KillPoint(const char* name);

}  // namespace qb
