#include "capture/FormatGeneration.h"

#include <atomic>

namespace Pipelines::FormatGeneration {
namespace {
std::atomic<uint32_t> generation{0};
} // namespace

uint32_t Current() { return generation.load(); }
uint32_t Increment() { return generation.fetch_add(1) + 1; }
void Reset() { generation.store(0); }

} // namespace Pipelines::FormatGeneration
