#include "runtime/profile_draft.h"

#include <atomic>
#include <string>
#include <utility>

#include "runtime/file_io.h"
#include "runtime/profile.h"
#include "runtime/profile_cache.h"
#include "runtime/profile_text.h"
#include "runtime/work_queue.h"

namespace runtime {
namespace {

// Sections go on in batches: their text is made on the adding thread, the docs are built on a
// thread of their own (the pool's table is read for the whole batch at once), and the text goes
// to disk in pieces of about kPiece bytes on a third. A few of each may wait.
// Large enough that handing one on (which may wake a thread) costs little per section.
constexpr std::size_t kBatch = 1024;
constexpr std::size_t kPiece = 256 * 1024;
constexpr std::size_t kMaxWaiting = 8;

struct Batch {
    std::string bytes;  // the names, one after the other
    std::vector<std::size_t> ends;
    std::vector<DateTime> times;
    std::string timeTexts;  // with time items: the times' texts, one after the other
    std::vector<std::size_t> timeEnds;
    std::vector<std::uint32_t> hashes;
    std::vector<std::uint32_t> ids;  // in the pool, once named

    std::size_t size() const { return ends.size(); }
    std::string_view name(std::size_t i) const { return part(bytes, ends, i); }
    std::string_view timeText(std::size_t i) const { return part(timeTexts, timeEnds, i); }
    static std::string_view part(const std::string& all, const std::vector<std::size_t>& ends,
                                 std::size_t i) {
        const std::size_t begin = i == 0 ? 0 : ends[i - 1];
        return std::string_view(all).substr(begin, ends[i] - begin);
    }
};

struct Piece {
    std::size_t file;
    std::string text;
};

// An item's text in a section, made once: "key=" and, for a fixed value, the value and the
// line break too.
struct ItemText {
    std::string text;
    bool timeText;
};

struct DraftFile {
    Text path;
    std::unique_ptr<ProfileDoc> doc;
    std::vector<const DraftItem*> items;
    std::vector<ItemText> itemTexts;
    std::string piece;  // text of the newest sections, not yet handed to the writer
    // The text on its way is the doc's text; false once a section came twice (it then grows
    // in place), and from the start when the items' texts could not be foretold.
    bool streaming = true;
    // Set by the thread that builds its doc: a section came twice.
    bool repeated = false;
    // The writer's side: touched by the writing thread only, until it has ended.
    std::unique_ptr<FileWriter> out;
    bool failed = false;
};

}  // namespace

struct ProfileDraft::Impl {
    std::vector<DraftItem> items;
    std::vector<DraftFile> files;
    std::shared_ptr<NamePool> pool;
    std::shared_ptr<const ByteBlocks> poolBytes;
    TextArray names;
    Batch batch;
    bool withTimes = false;
    bool done = false;
    // Pieces the writer is done with, for the adding thread to fill again: fresh ones would
    // come from the system and go back to it each time.
    std::mutex spareMutex;
    std::vector<std::string> spare;
    // One thread names the sections in the pool (the one part that cannot be split) and hands
    // the names to one thread per file that builds its doc. Last members: their threads end
    // before the rest goes, the namer's before the docs' (it feeds them).
    std::vector<std::unique_ptr<WorkQueue<std::shared_ptr<const Batch>>>> docBuilders;
    WorkQueue<Batch> namer{[this](Batch& b) { name(b); }, kMaxWaiting};
    WorkQueue<Piece> writer{[this](Piece& p) { write(p); }, kMaxWaiting};

    void name(Batch& b) {
        b.ids.resize(b.size());
        {
            auto lock = lockProfiles();  // the pool is shared with the held files
            // The pool's table is asked for a few names ahead, so its reads overlap.
            constexpr std::size_t kAhead = 16;
            for (std::size_t i = 0; i < b.size() && i < kAhead; ++i)
                pool->prefetch(b.hashes[i]);
            for (std::size_t i = 0; i < b.size(); ++i) {
                if (i + kAhead < b.size()) pool->prefetch(b.hashes[i + kAhead]);
                b.ids[i] = pool->internRecent(b.name(i), b.hashes[i]);
                names.appendShared(pool->view(b.ids[i]), poolBytes);
            }
        }
        auto shared = std::make_shared<const Batch>(std::move(b));
        for (auto& builder : docBuilders)
            if (builder) builder->put(shared);
    }

    // What profileWrite of each item in turn would make of the sections. The doc is the
    // draft's own until commit, and names go in by their ids: no lock is needed.
    void buildDoc(DraftFile& f, const Batch& b) {
        for (std::size_t i = 0; i < b.size(); ++i) {
            const std::size_t before = f.doc->sectionCount();
            for (const DraftItem* item : f.items) {
                if (item->timeText)
                    f.doc->writeName(b.ids[i], item->key, b.timeText(i), &b.times[i]);
                else
                    f.doc->writeName(b.ids[i], item->key, item->value);
            }
            if (f.doc->sectionCount() != before + 1) f.repeated = true;
        }
    }

    // The namer has named every section and the docs are built.
    void finishBuilding() {
        namer.finish();
        for (auto& builder : docBuilders)
            if (builder) builder->finish();
    }

    void write(Piece& p) {
        DraftFile& f = files[p.file];
        if (f.failed) return;
        if (!f.out) f.out = createFile(f.path);
        if (!f.out || !f.out->write(p.text.data(), p.text.size())) f.failed = true;
        p.text.clear();
        std::lock_guard lock(spareMutex);
        spare.push_back(std::move(p.text));
    }

    // The text of a new section as the doc would give it: its items in the order written.
    void appendText(DraftFile& f, std::string_view section, std::string_view timeText) {
        f.piece += '[';
        escapeField(f.piece, section, false);
        f.piece += "]\r\n";
        for (const ItemText& item : f.itemTexts) {
            f.piece += item.text;
            if (!item.timeText) continue;
            escapeField(f.piece, timeText, false);
            f.piece += "\r\n";
        }
    }

    void sendBatch() {
        if (batch.size() == 0) return;
        if (withTimes) {
            for (const DateTime& t : batch.times) {
                appendDateTimeText(batch.timeTexts, t);
                batch.timeEnds.push_back(batch.timeTexts.size());
            }
        }
        for (std::size_t i = 0; i < files.size(); ++i) {
            DraftFile& f = files[i];
            if (!f.streaming || f.items.empty()) continue;
            for (std::size_t k = 0; k < batch.size(); ++k)
                appendText(f, batch.name(k), withTimes ? batch.timeText(k) : std::string_view());
            if (f.piece.size() >= kPiece) sendPiece(i);
        }
        batch.hashes.resize(batch.size());
        for (std::size_t k = 0; k < batch.size(); ++k)
            batch.hashes[k] = hashOf(batch.name(k));
        namer.put(std::move(batch));
        batch = Batch{};
    }

    void sendPiece(std::size_t file) {
        DraftFile& f = files[file];
        writer.put(Piece{file, std::move(f.piece)});
        f.piece = std::string();
        {
            std::lock_guard lock(spareMutex);
            if (!spare.empty()) {
                f.piece = std::move(spare.back());
                spare.pop_back();
            }
        }
        f.piece.reserve(kPiece + 4096);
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

namespace {

// The texts of a file's items, unless a key comes twice (the second write would replace the
// first item, so the text could not be made ahead).
bool foretellTexts(DraftFile& f) {
    for (std::size_t i = 0; i < f.items.size(); ++i) {
        for (std::size_t k = 0; k < i; ++k)
            if (f.items[k]->key == f.items[i]->key) return false;
        ItemText t{std::string(), f.items[i]->timeText};
        escapeField(t.text, f.items[i]->key, true);
        t.text += '=';
        if (!t.timeText) {
            escapeField(t.text, f.items[i]->value, false);
            t.text += "\r\n";
        }
        f.itemTexts.push_back(std::move(t));
    }
    return true;
}

}  // namespace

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
    for (DraftFile& f : d.files) {
        f.streaming = foretellTexts(f);
        f.piece.reserve(kPiece + 4096);
    }
    for (DraftFile& f : d.files) {
        if (f.items.empty()) {
            d.docBuilders.push_back(nullptr);
            continue;
        }
        d.docBuilders.push_back(std::make_unique<WorkQueue<std::shared_ptr<const Batch>>>(
            [&d, &f](std::shared_ptr<const Batch>& b) { d.buildDoc(f, *b); }, kMaxWaiting));
    }
}

ProfileDraft::~ProfileDraft() {
    if (!impl_->done) abandon();
}

void ProfileDraft::add(std::string_view section, const DateTime& time) {
    Batch& b = impl_->batch;
    b.bytes.append(section);
    b.ends.push_back(b.bytes.size());
    b.times.push_back(time);
    if (b.size() >= kBatch) impl_->sendBatch();
}

TextArray ProfileDraft::takeNames() {
    impl_->sendBatch();
    impl_->namer.finish();
    return std::move(impl_->names);
}

bool ProfileDraft::commit() {
    Impl& d = *impl_;
    d.done = true;
    d.sendBatch();
    d.finishBuilding();
    for (std::size_t i = 0; i < d.files.size(); ++i) {
        DraftFile& f = d.files[i];
        if (f.repeated) f.streaming = false;
        if (f.streaming && !f.piece.empty()) d.sendPiece(i);
    }
    d.writer.finish();
    bool ok = true;
    std::vector<std::size_t> flushFromDoc;
    {
        auto lock = lockProfiles();
        for (std::size_t i = 0; i < d.files.size(); ++i) {
            DraftFile& f = d.files[i];
            dropDoc(f.path);
            if (f.doc->sectionCount() == 0) continue;
            if (!f.streaming) flushFromDoc.push_back(i);
            installDoc(f.path, std::move(f.doc));
        }
    }
    for (DraftFile& f : d.files) {
        if (!f.doc && f.streaming) {  // installed, and its text went out as it grew
            if (f.failed || !f.out || !f.out->commit()) ok = false;
            f.out.reset();
        } else {
            // What went out is not the file's text; a file without sections is removed, as
            // after a deletion.
            f.out.reset();
            if (f.doc) removeOwnedFile(f.path);
        }
    }
    for (std::size_t i : flushFromDoc)
        if (!profileFlush(d.files[i].path)) ok = false;
    if (!ok) d.removeAll();
    return ok;
}

void ProfileDraft::abandon() {
    Impl& d = *impl_;
    d.done = true;
    d.finishBuilding();
    d.writer.finish();
    d.removeAll();
}

}  // namespace runtime
