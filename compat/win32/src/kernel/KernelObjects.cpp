#include "kernel/KernelObjects.h"

#include "win32/kernel.h"

namespace win32 {

uint32_t MapGenericAccess(ObjectType type, uint32_t access) {
    uint32_t read = STANDARD_RIGHTS_READ, write = STANDARD_RIGHTS_WRITE,
             execute = STANDARD_RIGHTS_EXECUTE | SYNCHRONIZE;
    uint32_t all = STANDARD_RIGHTS_ALL;
    switch (type) {
    case ObjectType::Event:
        read |= EVENT_QUERY_STATE;
        write |= EVENT_MODIFY_STATE;
        all = EVENT_ALL_ACCESS;
        break;
    case ObjectType::Mutex:
        read |= MUTEX_MODIFY_STATE;
        all = MUTEX_ALL_ACCESS;
        break;
    case ObjectType::Semaphore:
        read |= EVENT_QUERY_STATE;
        write |= SEMAPHORE_MODIFY_STATE;
        all = SEMAPHORE_ALL_ACCESS;
        break;
    case ObjectType::WaitableTimer:
        read |= TIMER_QUERY_STATE;
        write |= TIMER_MODIFY_STATE;
        all = TIMER_ALL_ACCESS;
        break;
    case ObjectType::FileMapping:
        read |= SECTION_QUERY | SECTION_MAP_READ;
        write |= SECTION_MAP_WRITE;
        execute = STANDARD_RIGHTS_EXECUTE | SECTION_MAP_EXECUTE;
        all = SECTION_ALL_ACCESS;
        break;
    default: break;
    }
    uint32_t mapped = access & ~(GENERIC_READ | GENERIC_WRITE | GENERIC_EXECUTE | GENERIC_ALL | MAXIMUM_ALLOWED);
    if (access & GENERIC_READ) mapped |= read;
    if (access & GENERIC_WRITE) mapped |= write;
    if (access & GENERIC_EXECUTE) mapped |= execute;
    if (access & (GENERIC_ALL | MAXIMUM_ALLOWED)) mapped |= all;
    return mapped;
}

} // namespace win32
