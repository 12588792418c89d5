// The Shift-JIS texts of the outside-library bindings. Source files are
// UTF-8, so each text is written as byte escapes with its UTF-8 spelling in
// the comment above it.
#pragma once

namespace vnrun::library_msg {

// "Not Found ObjectDLL \r\n(" ... ")"
inline constexpr const char* kObjectDLLNotFound = "Not Found ObjectDLL \r\n(";
// "Not Found SCRREP.DLL \r\n(" ... ")"
inline constexpr const char* kScriptReplaceNotFound = "Not Found SCRREP.DLL \r\n(";
// "関数(" ... ")の所得に失敗しました"
inline constexpr const char* kEntryMissingHead = "\x8a\xd6\x90\x94\x28";
inline constexpr const char* kEntryMissingTail =
    "\x29\x82\xcc\x8f\x8a\x93\xbe\x82\xc9\x8e\xb8\x94\x73\x82\xb5\x82\xdc\x82\xb5\x82\xbd";

}  // namespace vnrun::library_msg
