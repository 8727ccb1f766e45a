// 0 for success; 1..136 the table engine's error numbers, 140..169 the
// system's own. The messages are in ui/Message.h.
#pragma once

using ErrorCode = int;
