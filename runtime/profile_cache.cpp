/*
 * Keeps parsed profile files in memory and answers reads and writes from them. docOf parses a file
 * when it is first asked for and then returns the held document until dropDoc or profileForgetAll
 * removes it. The profile functions here take gMutex themselves, while docOf, heldDoc and dropDoc
 * expect the caller to hold it; the mutex is not recursive, so a thread that holds it must not
 * call the former.
 */
#include "runtime/profile_cache.h"

#include <memory>
#include <string_view>
#include <unordered_map>

#include "runtime/file_io.h"
#include "runtime/profile.h"
#include "runtime/profile_text.h"

namespace runtime {
namespace {

std::mutex gMutex;
// Shared by the docs in gDocs. Declared before them, so at exit the docs are destroyed first.
NamePool gNames;
std::unordered_map<Text, std::unique_ptr<ProfileDoc>> gDocs;

std::unique_ptr<ProfileDoc> parseFile(const Text& file) {
    auto doc = std::make_unique<ProfileDoc>(gNames);
    ProfileParser parser(*doc);
    // If the read reports failure, the unfinished last line is not parsed, but lines already fed
    // stay in the doc.
    if (readFileChunks(file, [&](std::string_view chunk) { parser.feed(chunk); })) parser.finish();
    return doc;
}

// The last files asked for: a comparison alternates between two or three of them, and a
// path compare is cheaper than hashing it. Guarded by gMutex; cleared whenever a doc goes.
struct Recent {
    const Text* name = nullptr;
    ProfileDoc* doc = nullptr;
};
// Filled in turn, the fifth entry replacing the first. The pointers survive a rehash of gDocs,
// because its nodes do not move and the docs are held by pointer.
Recent gRecent[4];
std::size_t gRecentNext = 0;

void forgetRecent() {
    for (Recent& r : gRecent)
        r = Recent{};
}

}  // namespace

std::mutex& profileMutex() {
    return gMutex;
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
    // Unlike docOf this never parses: a file not held, or held without sections, gives null, so
    // profileFlush writes nothing for it.
    if (file.empty()) return nullptr;
    auto it = gDocs.find(file);
    return it == gDocs.end() || it->second->sectionCount() == 0 ? nullptr : it->second.get();
}

void dropDoc(const Text& file) {
    // Must come before the erase, which would leave gRecent with pointers to a destroyed key and
    // doc.
    forgetRecent();
    gDocs.erase(file);
    // Docs refer to names by their ids in the pool, so it can be emptied only when no doc is left.
    if (gDocs.empty()) gNames.clear();
}

void profileWrite(const Text& file, std::string_view section, std::string_view key,
                  std::string_view value) {
    std::lock_guard lock(gMutex);
    docOf(file).write(section, key, value);
}

Text profileRead(const Text& file, std::string_view section, std::string_view key) {
    std::lock_guard lock(gMutex);
    std::string_view v;
    if (!docOf(file).read(section, key, v)) return Text();
    return Text(v);
}

void profileRead(const Text& file, std::string_view section, std::string_view key, Text& value) {
    std::lock_guard lock(gMutex);
    std::string_view v;
    if (docOf(file).read(section, key, v))
        value.assign(v);
    else
        value.clear();
}

bool profileHas(const Text& file, std::string_view section, std::string_view key,
                std::string_view value) {
    std::lock_guard lock(gMutex);
    std::string_view v;
    // A missing item counts as an empty value, so asking for "" gives true here.
    if (!docOf(file).read(section, key, v)) return value.empty();
    return v == value;
}

TextArray profileSections(const Text& file) {
    std::lock_guard lock(gMutex);
    ProfileDoc& doc = docOf(file);
    TextArray names;
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < doc.sectionCount(); ++i)
        bytes += doc.sectionName(i).size();
    names.reserve(bytes);
    for (std::size_t i = 0; i < doc.sectionCount(); ++i)
        names.append(doc.sectionName(i));
    return names;
}

std::size_t profileSectionCount(const Text& file) {
    std::lock_guard lock(gMutex);
    return docOf(file).sectionCount();
}

void profileSectionName(const Text& file, std::size_t i, Text& name) {
    std::lock_guard lock(gMutex);
    ProfileDoc& doc = docOf(file);
    if (i < doc.sectionCount())
        name.assign(doc.sectionName(i));
    else
        name.clear();
}

void profileForget(const Text& file) {
    std::lock_guard lock(gMutex);
    dropDoc(file);
}

void profileForgetAll() {
    std::lock_guard lock(gMutex);
    forgetRecent();
    gDocs.clear();
    gNames.clear();
}

}  // namespace runtime
