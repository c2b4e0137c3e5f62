#pragma once

#include <QString>

namespace kelo {

// The class window's bookkeeping when a download reports its file complete, run on the UI thread before the
// views see the event: a replay row (provider 2) becomes finished with today's date, 100 % and the size of
// its file, and the task leaves the download manager. Returns true when the row was a replay row.
bool CompleteReplayTask(const QString &taskId);

} // namespace kelo
