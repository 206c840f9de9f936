#pragma once
// The bounded queue of one link between two slot threads: entries kept in
// priority order (first in, first out within a priority), a semaphore of free
// places and an event that wakes the reader.
#include <atomic>
#include <cstdint>
#include <list>

#include "pipelines/base/NQSData.h"
#include "pipelines/base/NQSSynchronization.h"

namespace nqs {

class NQSQueue {
public:
    NQSQueue();
    virtual ~NQSQueue();
    NQSQueue(const NQSQueue&) = delete;
    NQSQueue& operator=(const NQSQueue&) = delete;

    // n places; n of 0 or less makes the queue unbounded.
    virtual bool SetQueueSize(int32_t n);
    virtual int32_t GetQueueSize() const { return size_; }
    // False when no place came free within the time.
    virtual bool Add(int32_t id, const NQSDataPtr& item, int32_t priority, DWORD ms);
    // False when nothing came within the time.
    virtual bool Get(int32_t* id, NQSDataPtr* item, DWORD ms);
    // The reader is stopping: a Get waiting now wakes, and later ones give
    // what is left without waiting, so a stop never sits out a wait's time.
    virtual void WakeReader();
    virtual void Clear();
    virtual int32_t GetSize();

private:
    struct Entry {
        NQSDataPtr item;
        int32_t id;
        int32_t priority;
    };
    bool TakeFront(int32_t* id, NQSDataPtr* item);

    std::list<Entry> entries_;
    NQSCriticalSection lock_;
    NQSEvent ready_{false, false};
    NQSSemaphore places_;
    int32_t size_ = 0;
    std::atomic<bool> readerStopping_{false};
};

} // namespace nqs
