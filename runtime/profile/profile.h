// Profile (INI) files. Each file is parsed once and kept in memory with an index from section
// name to section, so writing and reading an item cost O(1) and listing the sections O(n).
// Section order is the order of first writing; names are matched byte for byte, and any name
// round-trips, "]", "=", ";", blanks and line breaks included. Writes stay in memory until
// profileFlush, which every writer calls at the end of its work; every read and listing, on
// any thread, sees what was written before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "runtime/text/text.h"
#include "runtime/text/text_array.h"

namespace runtime {

// Creates the file, the section and the item as needed; a new section goes after the others.
void profileWrite(const Text& file, std::string_view section, std::string_view key,
                  std::string_view value);

// The single reads (profileRead, profileHas, profileSectionCount and profileSectionName): the
// program reads through the scans (profile_scan.h) and the batches below; these answer one
// item at a time, the reference that the tests and the fuzzer check the fast paths against.

// The stored value, or "" when the file, the section or the item is absent.
Text profileRead(const Text& file, std::string_view section, std::string_view key);

// The same into `value`, reusing its storage (a comparison reads two per entry).
void profileRead(const Text& file, std::string_view section, std::string_view key, Text& value);

// True when reading the item would give exactly `value`; spares the copy of profileRead.
bool profileHas(const Text& file, std::string_view section, std::string_view key,
                std::string_view value);

// Every section name of the file, once each, in file order.
TextArray profileSections(const Text& file);

// The names of the sections that hold an item `key`, in file order; quick when none does.
TextArray profileSectionsWith(const Text& file, std::string_view key);

// The same names one at a time, without a copy of them all: the count, then the i-th name
// into `name`, reusing its storage ("" past the end).
std::size_t profileSectionCount(const Text& file);
void profileSectionName(const Text& file, std::size_t i, Text& name);

// Many reads at once, as the single reads above would give them, for loops over a million
// names (profile_batch.cpp): the names first .. first + count - 1 of `names`.
// present[k]: reading the item of name k would give exactly `value` (profileHas).
void profileHasEach(const Text& file, const TextArray& names, std::size_t first, std::size_t count,
                    std::string_view key, std::string_view value,
                    std::vector<std::uint8_t>& present);
// differ[k]: the item of name k reads as a text that is not empty in both files, and the two
// texts differ.
void profileDifferEach(const Text& a, const Text& b, const TextArray& names, std::size_t first,
                       std::size_t count, std::string_view key, std::vector<std::uint8_t>& differ);
// The file's section names first .. first + count - 1 (fewer past the end), sharing its bytes.
TextArray profileSectionRange(const Text& file, std::size_t first, std::size_t count);

// Writes what is held for the file to disk. On failure the file is removed from disk and from
// memory, so no half-written profile is ever trusted, and false comes back.
bool profileFlush(const Text& file);
// Both files, written at the same time; false when either failed (each failed one is gone).
bool profileFlush(const Text& first, const Text& second);

// Forgets the parsed copy, so the next use reads the file from disk again.
void profileForget(const Text& file);

// Removes the file from disk (a missing file is fine; only a plain file or a link goes) and
// forgets its parsed copy, so a deleted snapshot file reads as absent: the cache trusts that
// only this program changes its files, and deletion is where they change behind it. False
// when something stayed at the path.
bool profileDelete(const Text& file);

// Forgets every parsed copy.
void profileForgetAll();

// Called as a file is parsed from disk, with the sections of each piece read (a file held in
// memory calls nothing), on the thread that reads it under the profile lock: a long read can
// show how far it has got. Null: none.
void setParseWatcher(void (*watcher)(std::uint64_t sections));

}  // namespace runtime
