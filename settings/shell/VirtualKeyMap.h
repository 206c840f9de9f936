#pragma once

namespace UI_Common {

// The Qt key of a Windows virtual key forwarded by the recording host: the
// code itself for '0'-'9' and 'A'-'Z', otherwise the fixed table's entry.
// 0 (no key) or Qt::Key_unknown for keys to drop, which includes every key
// missing from the table.
int QtKeyForVirtualKey(int virtualKey);

} // namespace UI_Common
