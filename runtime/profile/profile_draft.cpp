#include "runtime/profile/profile_draft.h"

#include <mutex>
#include <string>
#include <utility>

#include "runtime/profile/profile.h"
#include "runtime/profile/profile_cache.h"
#include "runtime/profile/profile_text.h"
#include "runtime/profile/text_hash.h"
#include "runtime/system/file_io.h"
#include "runtime/system/out_of_memory.h"
#include "runtime/system/work_queue.h"

namespace runtime {
namespace {

// Sections go on in batches, large enough that handing one on (which may wake a thread) costs
// little per section. Each batch goes to two threads: one names its sections in the pool (the
// part that cannot be split) and hands the names on to one thread per file that builds its doc;
// the other makes the files' text and writes it in pieces of about kPiece bytes. A few batches
// may wait at each, so a slow disk holds the adding thread back rather than filling memory.
constexpr std::size_t kPiece = 256 * 1024;
constexpr std::size_t kMaxWaiting = 8;
// A path of a few folders and a name.
constexpr std::size_t kUsualNameBytes = 64;
constexpr std::size_t kUsualTimeBytes = 29;  // "YYYY-MM-DD hh:mm:ss.nnnnnnnnn"

using Batch = DraftBatch;
using SharedBatch = std::shared_ptr<const Batch>;

// Batches whose sections every thread of the draft is done with, emptied for the next ones:
// a pass of a million files fills a thousand batches, and fresh memory for each cost new pages
// and the allocator's locks on every thread that makes one.
class SpareBatches {
public:
    SpareBatches() { spare_.reserve(kKept); }
    // An empty batch, with the room of one handed back if there is one.
    Batch take() {
        std::lock_guard lock(mutex_);
        if (spare_.empty()) return Batch{};
        Batch b = std::move(spare_.back());
        spare_.pop_back();
        return b;
    }
    // Never allocates: room for the batches kept was made at the start.
    void giveBack(Batch& b) noexcept {
        if (b.bytes.capacity() > kKeptBytes) return;  // one that grew for long paths goes
        b.bytes.clear();
        b.ends.clear();
        b.times.clear();
        b.timeTexts.clear();
        b.timeEnds.clear();
        b.hashes.clear();
        b.unplain.clear();
        std::lock_guard lock(mutex_);
        if (spare_.size() < kKept) spare_.push_back(std::move(b));
    }

private:
    // About as many as wait at the draft's threads at most.
    static constexpr std::size_t kKept = 24;
    static constexpr std::size_t kKeptBytes = 1 << 20;
    std::mutex mutex_;
    std::vector<Batch> spare_;
};

// A batch with the ids the pool gave its names.
struct Named {
    SharedBatch batch;
    std::vector<std::uint32_t> ids;
};
using SharedNamed = std::shared_ptr<const Named>;

struct DraftFile {
    Text path;
    std::unique_ptr<ProfileDoc> doc;
    std::vector<const DraftItem*> items;
    // Its text can be made as the sections come, when no key comes twice in the items.
    bool foretold = false;
    // A section's text is "[", its name, then these parts with a time text between each two:
    // the items' fixed text is made once.
    std::vector<std::string> parts;
    // Set by the thread that builds the doc: a section came twice, so it grew in place, and
    // the text that went out is not the file's.
    bool repeated = false;
    // The writing thread's, until it has ended.
    std::string piece;
    std::unique_ptr<FileWriter> out;
    bool failed = false;
};

// The text of a new section as the doc would give it: its items in the order written. The time
// texts need no escaping (digits, "-", ":", "." and a blank), and the name is escaped by the
// caller, once for every file.
void appendText(DraftFile& f, std::string_view escapedName, std::string_view timeText) {
    f.piece += '[';
    f.piece += escapedName;
    f.piece += f.parts[0];
    for (std::size_t i = 1; i < f.parts.size(); ++i) {
        f.piece += timeText;
        f.piece += f.parts[i];
    }
}

bool foretellTexts(DraftFile& f) {
    f.parts.assign(1, "]\r\n");
    for (std::size_t i = 0; i < f.items.size(); ++i) {
        // A second write of a key replaces the first item and moves it to the end.
        for (std::size_t k = 0; k < i; ++k)
            if (f.items[k]->key == f.items[i]->key) return false;
        std::string& text = f.parts.back();
        escapeField(text, f.items[i]->key, true);
        text += '=';
        if (f.items[i]->timeText) {
            f.parts.emplace_back("\r\n");
        } else {
            escapeField(text, f.items[i]->value, false);
            text += "\r\n";
        }
    }
    return true;
}

}  // namespace

struct LastSection {
    std::size_t file;
    Text section, key, value;
};

struct ProfileDraft::Impl {
    std::vector<DraftItem> items;
    std::vector<LastSection> last;
    std::vector<DraftFile> files;
    std::shared_ptr<NamePool> pool;
    std::shared_ptr<const ByteBlocks> poolBytes;
    // Shared with the batches under way, which may be let go after the draft.
    std::shared_ptr<SpareBatches> spare = std::make_shared<SpareBatches>();
    TextArray names;      // the namer's, until it has ended
    std::string escaped;  // the writer's: a name that needs escaping, escaped
    Batch batch;          // the adding thread's
    bool withTimes = false;
    bool writesText = false;
    bool done = false;

    // Last members: their threads end before the rest goes; the namer's before the docs' (it
    // feeds them).
    std::vector<std::unique_ptr<WorkQueue<SharedNamed>>> docBuilders;
    WorkQueue<SharedBatch> namer{[this](SharedBatch& b) { name(std::move(b)); }, kMaxWaiting};
    // A null batch: write out what is left.
    WorkQueue<SharedBatch> writer{[this](SharedBatch& b) { write(b.get()); }, kMaxWaiting};

    void name(SharedBatch b) {
        auto named = std::make_shared<Named>();
        named->ids.resize(b->size());
        {
            auto lock = lockProfiles();  // the pool is shared with the held files
            // The pool's table is asked for a few names ahead, so its reads overlap.
            constexpr std::size_t kAhead = 16;
            for (std::size_t i = 0; i < b->size() && i < kAhead; ++i)
                pool->prefetch(b->hashes[i]);
            for (std::size_t i = 0; i < b->size(); ++i) {
                allocationPoint(AllocationSite::NamePool);
                if (i + kAhead < b->size()) pool->prefetch(b->hashes[i + kAhead]);
                named->ids[i] = pool->internRecent(b->name(i), b->hashes[i]);
                names.appendShared(pool->view(named->ids[i]), poolBytes);
            }
        }
        named->batch = std::move(b);
        SharedNamed shared = std::move(named);
        for (auto& builder : docBuilders)
            if (builder) builder->put(shared);
    }

    // What profileWrite of each item in turn would make of the sections. The doc is the
    // draft's own until commit, and names go in by their ids: no lock is needed.
    void buildDoc(DraftFile& f, const Named& n) {
        const Batch& b = *n.batch;
        for (std::size_t i = 0; i < b.size(); ++i) {
            allocationPoint(AllocationSite::DraftDoc);
            const std::size_t before = f.doc->sectionCount();
            for (const DraftItem* item : f.items) {
                if (item->timeText)
                    f.doc->writeName(n.ids[i], item->key, b.timeText(i), &b.times[i]);
                else
                    f.doc->writeName(n.ids[i], item->key, item->value);
            }
            if (f.doc->sectionCount() != before + 1) f.repeated = true;
        }
    }

    void write(const Batch* b) {
        allocationPoint(AllocationSite::DraftText);
        if (b) {
            // The batch tells which names hold something to escape: most hold nothing.
            auto unplain = b->unplain.begin();
            for (std::size_t k = 0; k < b->size(); ++k) {
                std::string_view name = b->name(k);
                if (unplain != b->unplain.end() && *unplain == k) {
                    ++unplain;
                    escaped.clear();
                    escapeField(escaped, name, false);
                    name = escaped;
                }
                for (DraftFile& f : files)
                    if (f.foretold) appendText(f, name, b->timeText(k));
            }
        }
        for (DraftFile& f : files) {
            if (!f.foretold) continue;
            if (f.piece.size() >= kPiece || (!b && !f.piece.empty())) {
                if (!f.failed) {
                    if (!f.out) f.out = createFile(f.path);
                    if (!f.out || !f.out->write(f.piece.data(), f.piece.size())) f.failed = true;
                }
                f.piece.clear();
            }
        }
    }

    void sendBatch() {
        if (batch.size() == 0) return;
        send(std::move(batch));
        batch = spare->take();
        batch.withTimes = withTimes;
    }

    void send(Batch&& b) {
        SharedBatch shared(new Batch(std::move(b)), [spare = spare](const Batch* used) {
            std::unique_ptr<Batch> owned(const_cast<Batch*>(used));
            spare->giveBack(*owned);
        });
        if (writesText) writer.put(shared);
        namer.put(std::move(shared));
    }

    // Every section named and in its doc; the text written out.
    void finish() {
        sendBatch();
        namer.finish();
        for (auto& builder : docBuilders)
            if (builder) builder->finish();
        if (writesText) writer.put(nullptr);
        writer.finish();
    }

    // A thread of the draft ran out of memory: some sections are missing from a doc or a
    // file's text. After finish().
    bool failed() const {
        if (namer.failed() || writer.failed()) return true;
        for (const auto& builder : docBuilders)
            if (builder && builder->failed()) return true;
        return false;
    }

    // Every thread ended and the draft's memory let go, whatever memory is left: for a draft
    // that is given up (a destructor, perhaps while a failure unwinds).
    void endAll() noexcept {
        batch = Batch{};
        withMemory([&] { finish(); });  // out of memory, the threads still end below
        namer.finish();
        for (auto& builder : docBuilders)
            if (builder) builder->finish();
        writer.finish();
        for (DraftFile& f : files) {
            f.doc.reset();
            std::string().swap(f.piece);
        }
        names = TextArray();
    }

    void removeAll() {
        for (DraftFile& f : files) {
            f.out.reset();
            removeOwnedFile(f.path);
        }
        auto lock = lockProfiles();
        for (DraftFile& f : files)
            dropDoc(f.path);
    }
};

ProfileDraft::ProfileDraft(std::vector<Text> files, std::vector<DraftItem> items)
    : impl_(std::make_unique<Impl>()) {
    Impl& d = *impl_;
    d.items = std::move(items);
    {
        auto lock = lockProfiles();
        d.pool = sharedPool();
    }
    d.poolBytes = d.pool->storage();
    d.files.resize(files.size());
    for (std::size_t i = 0; i < files.size(); ++i) {
        d.files[i].path = std::move(files[i]);
        d.files[i].doc = std::make_unique<ProfileDoc>(d.pool);
    }
    for (const DraftItem& item : d.items) {
        if (item.file < d.files.size()) d.files[item.file].items.push_back(&item);
        if (item.timeText) d.withTimes = true;
    }
    d.batch.withTimes = d.withTimes;
    for (DraftFile& f : d.files) {
        f.foretold = !f.items.empty() && foretellTexts(f);
        if (f.foretold) d.writesText = true;
        f.piece.reserve(kPiece + 64 * 1024);
        if (f.items.empty()) {
            d.docBuilders.push_back(nullptr);
            continue;
        }
        d.docBuilders.push_back(std::make_unique<WorkQueue<SharedNamed>>(
            [&d, &f](SharedNamed& n) { d.buildDoc(f, *n); }, kMaxWaiting));
    }
}

ProfileDraft::~ProfileDraft() {
    if (!impl_->done) abandon();
}

DraftPrefix::DraftPrefix(std::string_view text) : text_(text), plain_(isPlainField(text, false)) {
    hash_.add(text);
}

void DraftBatch::add(std::string_view prefix, std::string_view name, const DateTime& time) {
    add(DraftPrefix(prefix), name, time);
}

void DraftBatch::add(const DraftPrefix& prefix, std::string_view name, const DateTime& time) {
    allocationPoint(AllocationSite::DraftBatch);
    if (!prefix.plain_ || !isPlainField(name, false))
        unplain.push_back(static_cast<std::uint32_t>(ends.size()));
    bytes.append(prefix.text_).append(name);
    ends.push_back(bytes.size());
    times.push_back(time);
    // The prefix's hash goes on through the name: the same as hashOf the whole.
    TextHash hash = prefix.hash_;
    hash.add(name);
    hashes.push_back(hash.value());
    if (withTimes) {
        appendDateTimeText(timeTexts, time);
        timeEnds.push_back(timeTexts.size());
    }
}

void ProfileDraft::add(std::string_view section, const DateTime& time) {
    Batch& b = impl_->batch;
    b.add("", section, time);
    if (b.full()) impl_->sendBatch();
}

DraftBatch ProfileDraft::newBatch() const {
    DraftBatch b = impl_->spare->take();
    b.withTimes = impl_->withTimes;
    // Room for a full batch of the usual names, so it does not grow by copies.
    b.bytes.reserve(DraftBatch::kFull * kUsualNameBytes);
    b.ends.reserve(DraftBatch::kFull);
    b.times.reserve(DraftBatch::kFull);
    b.hashes.reserve(DraftBatch::kFull);
    if (b.withTimes) {
        b.timeTexts.reserve(DraftBatch::kFull * kUsualTimeBytes);
        b.timeEnds.reserve(DraftBatch::kFull);
    }
    return b;
}

void ProfileDraft::addBatch(DraftBatch batch) {
    if (batch.size() == 0) return;
    impl_->sendBatch();
    impl_->send(std::move(batch));
}

TextArray ProfileDraft::takeNames() {
    impl_->sendBatch();
    impl_->namer.finish();
    // Names are missing: the pass cannot go on.
    if (impl_->namer.failed()) throw std::bad_alloc();
    return std::move(impl_->names);
}

void ProfileDraft::addLast(std::size_t file, std::string_view section, std::string_view key,
                           std::string_view value) {
    if (file < impl_->files.size())
        impl_->last.push_back({file, Text(section), Text(key), Text(value)});
}

bool ProfileDraft::commit() {
    Impl& d = *impl_;
    d.finish();  // out of memory here, the destructor abandons the draft
    d.done = true;
    if (d.failed()) {
        d.removeAll();
        return false;
    }
    // The last sections, once the threads have ended: into the docs, and into the text that
    // went out, as a write of each would make them.
    {
        auto lock = lockProfiles();  // the pool is shared with the held files
        for (const LastSection& l : d.last) {
            DraftFile& f = d.files[l.file];
            const std::size_t before = f.doc->sectionCount();
            f.doc->write(l.section, l.key, l.value);
            if (f.doc->sectionCount() != before + 1) f.repeated = true;
        }
    }
    for (const LastSection& l : d.last) {
        DraftFile& f = d.files[l.file];
        if (!f.foretold || f.repeated) continue;
        f.piece += '[';
        escapeField(f.piece, l.section, false);
        f.piece += "]\r\n";
        escapeField(f.piece, l.key, true);
        f.piece += '=';
        escapeField(f.piece, l.value, false);
        f.piece += "\r\n";
    }
    bool ok = true;
    std::vector<std::size_t> flushFromDoc;
    std::vector<std::uint8_t> fromText(d.files.size());
    {
        auto lock = lockProfiles();
        for (std::size_t i = 0; i < d.files.size(); ++i) {
            DraftFile& f = d.files[i];
            dropDoc(f.path);
            // A file without sections is written as the empty text it is (a held copy without
            // sections is not flushed).
            fromText[i] = (f.foretold && !f.repeated) || f.doc->sectionCount() == 0;
            if (!fromText[i]) flushFromDoc.push_back(i);
            installDoc(f.path, std::move(f.doc));
        }
    }
    for (std::size_t i = 0; i < d.files.size(); ++i) {
        DraftFile& f = d.files[i];
        if (fromText[i]) {  // its text went out as it grew, and the rest goes now
            if (!f.foretold || f.repeated) f.out.reset();  // what went out is not its text
            if (!f.failed && !f.out) f.out = createFile(f.path);
            if (!f.failed && f.out && !f.piece.empty() &&
                !f.out->write(f.piece.data(), f.piece.size()))
                f.failed = true;
            if (f.failed || !f.out || !f.out->commit()) ok = false;
        }
        f.out.reset();
        std::string().swap(f.piece);
    }
    for (std::size_t i : flushFromDoc)
        if (!profileFlush(d.files[i].path)) ok = false;
    if (!ok) d.removeAll();
    return ok;
}

void ProfileDraft::abandon() {
    Impl& d = *impl_;
    d.done = true;
    d.endAll();
    withMemory([&] { d.removeAll(); });
}

}  // namespace runtime
