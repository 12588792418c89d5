// The engine's error log and its message table: two process-wide services.
//
// ErrorLog collects engine-level errors (mostly script errors) in a list,
// raises the script-error flag that the frame loop watches and appends each
// line to "ERRORLOG.txt" in the writable game folder. The message table holds
// the user-visible texts of dialogs and start-up failures as name=text lines.
// All texts are Shift-JIS bytes.
#pragma once

#include <atomic>
#include <string>
#include <string_view>

#include "foundation/string_list.h"

namespace vnrun {

class TStream;

// "ERRORLOG.txt": the file every error line goes to.
inline constexpr const char* kErrorLogFileName = "ERRORLOG.txt";

// Sets the script-error flag and logs "[ERROR]:" + text (the category field
// of the line format is always empty).
void ErrorLog(std::string_view text);
// Appends the line to the error list, then writes it to "ERRORLOG.txt":
// the first line of a run (or the first after ClearErrorLog) rewrites the
// file, later lines append. File errors are swallowed. Thread-safe.
void WriteErrorLogLine(std::string_view line);
// Empties the error list, so that the next line rewrites the file.
void ClearErrorLog();
// A copy of the error lines of this run, oldest first.
TStringList ScriptErrorList();
size_t ScriptErrorCount();

// The script-error flag: set by every ErrorLog call; the frame loop and the
// interpreter read and clear it. Read around every statement, so it is a
// lock-free flag read in place.
namespace error_log_detail {
extern std::atomic<bool> gErrorFlag;
}
inline bool ScriptErrorFlag() { return error_log_detail::gErrorFlag.load(std::memory_order_acquire); }
inline void SetScriptErrorFlag(bool value) { error_log_detail::gErrorFlag.store(value, std::memory_order_release); }

// The message table (name=text lines, "Message.Dat" format). Only the main
// thread touches it.
TStringList& GMessageTable();
// The text of the line whose name is key (ASCII case-insensitive); empty
// when the table lacks it.
std::string MessageText(std::string_view key);

// Replaces the list's lines by the stream's lines (read from the stream's
// current position); does nothing without a stream.
void LoadStringsFromStream(TStringList& list, TStream* stream);

// Tests run in one process: empties the error list, clears the flag and the
// message table.
void ResetErrorLogState();

}  // namespace vnrun
