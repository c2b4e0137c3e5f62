#pragma once

#include <QString>

namespace kelo {

// What both course-bearing views (the course list and the downloads view) offer the download code: a progress
// report for one task, handed back to the view on the UI thread by the class window.
class IDownCommon
{
public:
    virtual ~IDownCommon() = default;
    virtual void DownProgress(const QString &taskId, int value, int second) = 0;
};

} // namespace kelo
