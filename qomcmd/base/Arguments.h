// Argument access: handlers ask for one name=value argument at a time and get it checked, converted and
// copied into the fixed-size fields of the library's records. Every accessor prints its own messages to
// standard output and returns 0 on success, 1 on failure (unless said otherwise), so a handler can add the
// results up and report every bad argument of one command line before it gives up.
#pragma once

#include "base/Command.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The path field of the file-reading accessors holds this many characters.
constexpr std::size_t kPathFieldSize = 256;

// The one checked number reader of the command line: optional blanks, optional sign, then decimal, "0x"/"0X"
// hexadecimal or leading-"0" octal digits, nothing after them. An empty text reads as 0.
// 32-bit fields take -2147483648 to 4294967295 (negative values as two's complement, so -1 is all ones).
std::optional<std::uint32_t> parseNumber32(const char* text);
// 64-bit counts take 0 to 2^64-1.
std::optional<std::uint64_t> parseNumber64(const char* text);

// The value of the first word "name=..." (name compared ignoring case) from the subcommand on, or null.
const char* getArg(CommandContext* context, const char* name);

// The names a handler asks for are noted, so that a word naming none of them can be pointed out (see
// hintUnknownArguments): beginAskedArguments starts the note for a run, askedArgumentNames gives the names
// asked since, in the order first asked.
void beginAskedArguments(const CommandContext* context);
std::vector<std::string> askedArgumentNames(const CommandContext* context);
// Copies the value into a zeroed field of fieldSize bytes; a missing value or one of fieldSize characters
// or more fails (the field then keeps the first fieldSize-1 characters).
int getArgStr(CommandContext* context, const char* name, char* field, std::size_t fieldSize);
// As getArgStr, but a missing value fails silently and leaves the field empty.
int getArgStrOpt(CommandContext* context, const char* name, char* field, std::size_t fieldSize);
// The value, or null with the missing-value message.
const char* getArgPtr(CommandContext* context, const char* name);
// A 32-bit number; the output is all ones (-1) unless a value is present.
int getArgInt(CommandContext* context, const char* name, std::uint32_t* value);
int getArgInt(CommandContext* context, const char* name, std::int32_t* value);

// Named values through the library's parsers; the output is -1 unless the value is recognised.
int getArgDifLevel(CommandContext* context, const char* name, int* value);
int getArgStatisticsLevel(CommandContext* context, const char* name, int* value);
// Absent is not an error: the output stays -1 and the result is 0.
int getArgDiagnosticTypeOpt(CommandContext* context, const char* name, int* value);
// "plus" is accepted only on a host of privilege 3 or 4.
int getArgSanitizeType(CommandContext* context, const char* name, int* value);

// A log page code: "0x19", "19h" (hexadecimal) or "25" (decimal). Missing or empty leaves the preset output
// and succeeds; a value without a number fails without a message.
int getArgPageCode(CommandContext* context, const char* name, int* value);

// Reads the file the argument names (retried inside the library's default path) into a zeroed buffer of
// bufferSize bytes; a larger file fails. count receives the number of bytes read.
int getArgByteArr(CommandContext* context, const char* name, unsigned char* buffer, std::size_t bufferSize,
                  std::uint32_t* count);
// Reads the whole file the argument names into a new firmware image block (qomFirmwareImageNew, so the block
// carries the file's length; the caller frees it with qomFirmwareImageFree). Files of up to 4 GiB - 1 bytes.
int getArgBytePtr(CommandContext* context, const char* name, unsigned char** block, std::uint32_t* size);
