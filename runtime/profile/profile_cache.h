// Inside the runtime: the parsed profile files the program holds, by path, and the one lock
// that guards them and the shared name pool.
#pragma once

#include <memory>
#include <mutex>

#include "runtime/profile/profile_doc.h"
#include "runtime/text/text.h"

namespace runtime {

// Takes the profile lock. Every holder goes through this: it first drops the files that were
// forgotten while the lock was taken (profileForget never waits for it).
std::unique_lock<std::mutex> lockProfiles();

// With the profile lock held: the parsed file, read from disk on first use.
ProfileDoc& docOf(const Text& file);
// With the profile lock held: the parsed file if it is held and has sections, else null.
const ProfileDoc* heldDoc(const Text& file);
// With the profile lock held: forgets the parsed file (the pool goes with the last one).
void dropDoc(const Text& file);
// With the profile lock held: the name pool that the held files share, new when none is held.
std::shared_ptr<NamePool> sharedPool();
// With the profile lock held: the doc stands for the file from now on, in place of any held one.
void installDoc(const Text& file, std::unique_ptr<ProfileDoc> doc);

}  // namespace runtime
