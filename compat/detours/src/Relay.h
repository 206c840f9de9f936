#pragma once
// A 5-byte jump reaches 2 GiB either way. In a 64-bit process a replacement
// may lie farther from the function it replaces, so the jump goes to a relay
// near the function that jumps on through an absolute address. A 32-bit
// process reaches every address directly and needs none.
namespace detours {

// The address the spare bytes' jump should lead to for reaching `destination`
// from `site`; null when no relay could be placed within reach.
void* RelayFor(void* site, void* destination);

} // namespace detours
