#pragma once
// A set of counted events: the lifecycle waits until each id has arrived as
// often as its target says.
#include <windows.h>

#include <algorithm>
#include <map>
#include <vector>

namespace Core {

class StartupLatch {
public:
    explicit StartupLatch(const std::vector<int>& ids);
    ~StartupLatch();
    StartupLatch(const StartupLatch&) = delete;
    StartupLatch& operator=(const StartupLatch&) = delete;

    bool SetTarget(int id, int target);
    bool Arrive(int id);
    bool Wait(DWORD milliseconds);
    // Lets the waiter go as if everything had arrived (a start that ended
    // before it could build what was waited for).
    void Release();

private:
    struct Record {
        HANDLE event;
        LONG count;
        LONG target;
    };
    std::map<int, Record> latches_;
};

} // namespace Core
