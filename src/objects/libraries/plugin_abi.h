// The C interface of a plug-in object library, as a plug-in written for
// this engine on Linux x86-64 exports it (plain C names, the platform's C
// calling convention). Instance handles are pointer-sized. ObjectOP gets the
// statement's command word as written, with its leading backslash ("\\cmd"),
// in a zero-filled 256-byte buffer and the 2080-byte parameter
// block: 8 little-endian 32-bit integers at offsets 0..28, then 8 texts of
// 256 bytes (zero-terminated when shorter) at offsets 32, 288, ..., 1824.
// ObjectOP answers 0 for a command it does not know, 2 when it wrote results
// into the block, any other value when it handled the command.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vnrun {

extern "C" {
using TDLLInitializeProc = void (*)();
using TDLLFinalizeProc = void (*)();
using TObjectCreateProc = intptr_t (*)();
using TObjectDestroyProc = void (*)(intptr_t handle);
using TObjectInitProc = int32_t (*)(intptr_t handle);
using TObjectTimeMoveProc = void (*)();
using TObjectOPProc = int32_t (*)(intptr_t handle, char* command, uint8_t* block);
}

inline constexpr size_t kPluginSlotCount = 8;
inline constexpr size_t kPluginTextSize = 256;
inline constexpr size_t kPluginTextOffset = 32;
inline constexpr size_t kPluginBlockSize = kPluginTextOffset + kPluginSlotCount * kPluginTextSize;  // 2080
inline constexpr int32_t kPluginHandledWithResults = 2;

}  // namespace vnrun
