#include "runtime/profile/profile_cache.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "runtime/profile/profile.h"
#include "runtime/profile/profile_read.h"
#include "runtime/system/file_io.h"

namespace runtime {
namespace {

std::mutex gMutex;
// Held by the docs (and drafts) that use it, so it goes when the last of them goes.
std::weak_ptr<NamePool> gNames;
std::unordered_map<Text, std::unique_ptr<ProfileDoc>> gDocs;

// Files forgotten while the profile lock was taken. A flush holds that lock while it writes,
// and the close (deleting the snapshot files) must never wait for a disk: the forget is noted
// here, under a lock that is never held across I/O, and the next holder of the profile lock
// carries it out before anything else.
std::mutex gForgetMutex;
std::vector<Text> gForgotten;
std::atomic<bool> gAnyForgotten{false};

void dropForgotten() {
    if (!gAnyForgotten.load()) return;
    std::vector<Text> files;
    {
        std::lock_guard lock(gForgetMutex);
        files.swap(gForgotten);
        gAnyForgotten.store(false);
    }
    for (const Text& f : files)
        dropDoc(f);
}

std::atomic<void (*)(std::uint64_t)> gParseWatcher{nullptr};

// Read in pieces on helper threads (profile_read.h), as the parser would read it.
std::unique_ptr<ProfileDoc> parseFile(const Text& file) {
    const std::shared_ptr<NamePool> pool = sharedPool();
    auto doc = std::make_unique<ProfileDoc>(pool);
    const std::unique_ptr<FileReader> reader = openFileReader(file);
    if (!reader) return doc;
    std::function<void(std::uint64_t)> progress;
    if (auto* watcher = gParseWatcher.load()) progress = watcher;
    readProfile(*reader, *doc, *pool, ReadPieces{}, progress);
    return doc;
}

// The last files asked for: a comparison alternates between two or three of them, and a
// path compare is cheaper than hashing it. Guarded by gMutex; cleared whenever a doc goes.
struct Recent {
    const Text* name = nullptr;
    ProfileDoc* doc = nullptr;
};
Recent gRecent[4];
std::size_t gRecentNext = 0;

void forgetRecent() {
    for (Recent& r : gRecent)
        r = Recent{};
}

}  // namespace

std::unique_lock<std::mutex> lockProfiles() {
    std::unique_lock lock(gMutex);
    dropForgotten();
    return lock;
}

ProfileDoc& docOf(const Text& file) {
    for (const Recent& r : gRecent)
        if (r.doc && *r.name == file) return *r.doc;
    auto it = gDocs.find(file);
    if (it == gDocs.end()) it = gDocs.emplace(file, parseFile(file)).first;
    gRecent[gRecentNext++ % 4] = {&it->first, it->second.get()};
    return *it->second;
}

const ProfileDoc* heldDoc(const Text& file) {
    if (file.empty()) return nullptr;
    auto it = gDocs.find(file);
    return it == gDocs.end() || it->second->sectionCount() == 0 ? nullptr : it->second.get();
}

void dropDoc(const Text& file) {
    forgetRecent();
    gDocs.erase(file);
}

std::shared_ptr<NamePool> sharedPool() {
    std::shared_ptr<NamePool> pool = gNames.lock();
    if (!pool) {
        pool = std::make_shared<NamePool>();
        gNames = pool;
    }
    return pool;
}

void installDoc(const Text& file, std::unique_ptr<ProfileDoc> doc) {
    forgetRecent();
    gDocs[file] = std::move(doc);
}

void profileWrite(const Text& file, std::string_view section, std::string_view key,
                  std::string_view value) {
    auto lock = lockProfiles();
    docOf(file).write(section, key, value);
}

Text profileRead(const Text& file, std::string_view section, std::string_view key) {
    auto lock = lockProfiles();
    std::string_view v;
    ValueBuffer buffer;
    if (!docOf(file).read(section, key, v, buffer)) return Text();
    return Text(v);
}

void profileRead(const Text& file, std::string_view section, std::string_view key, Text& value) {
    auto lock = lockProfiles();
    std::string_view v;
    ValueBuffer buffer;
    if (docOf(file).read(section, key, v, buffer))
        value.assign(v);
    else
        value.clear();
}

bool profileHas(const Text& file, std::string_view section, std::string_view key,
                std::string_view value) {
    auto lock = lockProfiles();
    std::string_view v;
    ValueBuffer buffer;
    if (!docOf(file).read(section, key, v, buffer)) return value.empty();
    return v == value;
}

TextArray profileSectionsWith(const Text& file, std::string_view key) {
    auto lock = lockProfiles();
    ProfileDoc& doc = docOf(file);
    TextArray names;
    std::uint8_t keyId = 0;
    if (!doc.keyId(key, keyId)) return names;  // the usual case: no section has it
    ValueBuffer buffer;
    std::string_view value;
    for (std::size_t i = 0; i < doc.sectionCount(); ++i)
        if (doc.readKeyOf(doc.sectionNameId(i), keyId, value, buffer))
            names.append(doc.sectionName(i));
    return names;
}

TextArray profileSections(const Text& file) {
    auto lock = lockProfiles();
    ProfileDoc& doc = docOf(file);
    // The names share the pool's bytes, so a million of them cost no second copy.
    const std::shared_ptr<const ByteBlocks> bytes = doc.names().storage();
    TextArray names;
    names.appendSharedAll(bytes, [&doc](auto&& add) { doc.forEachSectionName(add); });
    return names;
}

std::size_t profileSectionCount(const Text& file) {
    auto lock = lockProfiles();
    return docOf(file).sectionCount();
}

void profileSectionName(const Text& file, std::size_t i, Text& name) {
    auto lock = lockProfiles();
    ProfileDoc& doc = docOf(file);
    if (i < doc.sectionCount())
        name.assign(doc.sectionName(i));
    else
        name.clear();
}

void profileForget(const Text& file) {
    std::unique_lock lock(gMutex, std::try_to_lock);
    if (lock.owns_lock()) {
        dropForgotten();
        dropDoc(file);
        return;
    }
    std::lock_guard noted(gForgetMutex);
    gForgotten.push_back(file);
    gAnyForgotten.store(true);
}

bool profileDelete(const Text& file) {
    profileForget(file);
    return removeOwnedFile(file);
}

void profileForgetAll() {
    auto lock = lockProfiles();
    forgetRecent();
    gDocs.clear();
}

void setParseWatcher(void (*watcher)(std::uint64_t)) {
    gParseWatcher.store(watcher);
}

}  // namespace runtime
