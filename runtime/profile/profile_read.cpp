#include "runtime/profile/profile_read.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "runtime/profile/name_pool.h"
#include "runtime/profile/profile_doc.h"
#include "runtime/profile/profile_text.h"
#include "runtime/system/file_io.h"
#include "runtime/system/ordered_work.h"
#include "runtime/system/out_of_memory.h"
#include "runtime/system/usable_cores.h"

namespace runtime {
namespace {

// A text of a piece, by its place: in the bytes read, or among the piece's unescaped texts.
struct Ref {
    std::size_t at = 0;
    std::size_t size = 0;
    bool own = false;
};

// Bytes read from the file, grown without zeroing what the read fills anyway.
struct Bytes {
    std::unique_ptr<char[]> data;
    std::size_t size = 0;
    std::size_t room = 0;
    void reserve(std::size_t n) {
        if (n <= room) return;
        n = std::max(n, room + room / 2);
        auto bigger = std::make_unique_for_overwrite<char[]>(n);
        if (size > 0) std::memcpy(bigger.get(), data.get(), size);
        data = std::move(bigger);
        room = n;
    }
    std::string_view view() const { return std::string_view(data.get(), size); }
};

// One piece, parsed: its sections in order, each with its items encoded as the doc holds
// them, or kept as texts ("raw") where that cannot be known here (a key the doc did not have
// when the piece started, a key twice in one section). All but the encoded items is used
// again for a later piece once this one is joined.
struct Piece {
    struct Section {
        Ref name;
        std::uint32_t hash = 0;
        bool raw = false;
        std::size_t itemsAt = 0;  // in the encoded items
        std::size_t itemsLength = 0;
        std::size_t rawBegin = 0, rawEnd = 0;  // in `raw`
        std::size_t firstLine = 0;             // where its item lines start in `bytes`
    };
    struct Item {
        Ref key, value;
    };
    // What is used again.
    struct Storage {
        Bytes bytes;
        std::string own;  // texts that held escapes, unescaped
        std::vector<Section> sections;
        std::vector<Item> raw;
        std::string encoded;  // the items while they are encoded
    };
    Storage storage;
    std::size_t inherited =
        0;              // raw[0, inherited): items before the first section, of the last one before
    ByteBlocks blocks;  // the encoded items, for the doc to take
    char* items = nullptr;

    std::string_view view(const Ref& r) const {
        return r.own ? std::string_view(storage.own).substr(r.at, r.size)
                     : std::string_view(storage.bytes.data.get() + r.at, r.size);
    }
};

// The pieces' memory, for the next pieces: a fresh megabyte each time would be mapped and
// unmapped by the system for every piece, its pages each faulted in on first touch.
class Spares {
public:
    void take(Piece::Storage& s) {
        std::lock_guard lock(mutex_);
        if (free_.empty()) return;
        s = std::move(free_.back());
        free_.pop_back();
    }
    void give(Piece::Storage& s) {
        s.bytes.size = 0;
        s.own.clear();
        s.sections.clear();
        s.raw.clear();
        s.encoded.clear();
        std::lock_guard lock(mutex_);
        free_.push_back(std::move(s));
    }

private:
    std::mutex mutex_;
    std::vector<Piece::Storage> free_;
};

struct PieceJob {
    std::size_t index = 0;
    std::shared_ptr<const ProfileDoc::Keys> keys;
};

// Parses the lines that start in [begin, end) of the file, the first of them at a line that
// starts with "[" (at 0 for the first piece), and on past `end` up to the next such line: the
// lines ProfileParser would read between those two places, read the same way.
class PieceParser {
public:
    PieceParser(const FileReader& file, std::uint64_t begin, std::uint64_t end,
                const ProfileDoc::Keys& keys, Piece& out)
        : file_(file), keys_(keys), out_(out), mem_(out.storage), items_(out.storage.encoded) {
        first_ = begin == 0;
        from_ = first_ ? 0 : begin - 1;  // the byte before tells where a line starts
        limit_ = static_cast<std::size_t>(end - from_);
    }

    void run() {
        allocationPoint(AllocationSite::ReadPiece);
        Bytes& b = mem_.bytes;
        b.reserve(limit_ + kTail);
        b.size = file_.readAt(from_, b.data.get(), limit_);
        std::size_t pos = 0;
        if (!first_) {
            // The first line in the range that starts with "[".
            pos = std::string_view::npos;
            for (std::size_t nl = b.view().find('\n');
                 nl != std::string_view::npos && nl + 1 < b.size; nl = b.view().find('\n', nl + 1))
                if (b.data[nl + 1] == '[') {
                    pos = nl + 1;
                    break;
                }
            if (pos == std::string_view::npos || pos >= limit_) return;  // none: an empty piece
        }
        for (;;) {
            while (pos >= b.size)
                if (!more()) return finish();
            if (pos >= limit_ && b.data[pos] == '[') break;  // the next piece's first line
            std::size_t nl;
            std::size_t search = pos;
            while ((nl = b.view().find('\n', search)) == std::string_view::npos) {
                search = b.size;
                if (!more()) break;
            }
            if (nl == std::string_view::npos) {  // the last line, without a break
                line(pos, b.size - pos);
                break;
            }
            line(pos, nl - pos);
            pos = nl + 1;
        }
        finish();
    }

private:
    // The last line of a piece runs on past its end by a little, mostly (there is room for it);
    // a long one is read in growing steps.
    static constexpr std::size_t kTail = 16 * 1024;
    bool more() {
        Bytes& b = mem_.bytes;
        const std::size_t want = extra_;
        extra_ *= 2;
        b.reserve(b.size + want);
        const std::size_t got = file_.readAt(from_ + b.size, b.data.get() + b.size, want);
        b.size += got;
        return got > 0;
    }

    // The encoded items go into one block of their size, for the doc to take.
    void finish() {
        if (items_.empty()) return;
        out_.items = out_.blocks.allocate(items_.size());
        std::memcpy(out_.items, items_.data(), items_.size());
    }

    Ref refOf(std::string_view field) {
        if (field.find('%') == std::string_view::npos)
            return Ref{static_cast<std::size_t>(field.data() - mem_.bytes.data.get()), field.size(),
                       false};
        const std::string text = unescapeField(field);
        Ref r{mem_.own.size(), text.size(), true};
        mem_.own += text;
        return r;
    }
    std::string_view plain(std::string_view field, std::string& scratch) {
        if (field.find('%') == std::string_view::npos) return field;
        scratch = unescapeField(field);
        return scratch;
    }

    // As ProfileParser::parseLine.
    void line(std::size_t at, std::size_t size) {
        std::string_view text(mem_.bytes.data.get() + at, size);
        if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
        if (text.size() >= 2 && text.front() == '[' && text.back() == ']') {
            Piece::Section s;
            s.name = refOf(text.substr(1, text.size() - 2));
            s.hash = hashOf(out_.view(s.name));
            s.itemsAt = items_.size();
            s.rawBegin = s.rawEnd = mem_.raw.size();
            s.firstLine = at + size + 1;
            mem_.sections.push_back(s);
            seen_[0] = seen_[1] = 0;
            return;
        }
        const std::size_t eq = text.find('=');
        if (eq == std::string_view::npos) return;
        if (mem_.sections.empty()) {
            // Before the piece's first section: the joiner knows whose they are.
            rawItem(text, eq);
            out_.inherited = mem_.raw.size();
            return;
        }
        Piece::Section& s = mem_.sections.back();
        if (!s.raw) {
            const std::string_view key = plain(text.substr(0, eq), keyScratch_);
            std::uint8_t id = 0;
            if (findKey(key, id) && !seen(id)) {
                const std::string_view value = plain(text.substr(eq + 1), valueScratch_);
                ProfileDoc::encodeItem(items_, id, value, keys_.shared[id]);
                s.itemsLength = items_.size() - s.itemsAt;
                seen_[id / 64] |= std::uint64_t{1} << (id % 64);
                return;
            }
            toRaw(s, at);
        }
        rawItem(text, eq);
        s.rawEnd = mem_.raw.size();
    }

    void rawItem(std::string_view text, std::size_t eq) {
        Piece::Item item;
        item.key = refOf(text.substr(0, eq));
        item.value = refOf(text.substr(eq + 1));
        mem_.raw.push_back(item);
    }

    // The section's items so far become texts: the lines from its first item up to `upTo`
    // are read again.
    void toRaw(Piece::Section& s, std::size_t upTo) {
        items_.resize(s.itemsAt);
        s.itemsLength = 0;
        s.raw = true;
        s.rawBegin = mem_.raw.size();
        const std::string_view all = mem_.bytes.view();
        for (std::size_t at = s.firstLine; at < upTo;) {
            std::size_t nl = all.find('\n', at);
            if (nl == std::string_view::npos || nl > upTo) nl = upTo;
            std::string_view text = all.substr(at, nl - at);
            if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
            if (const std::size_t eq = text.find('='); eq != std::string_view::npos)
                rawItem(text, eq);
            at = nl + 1;
        }
        s.rawEnd = mem_.raw.size();
    }

    bool findKey(std::string_view key, std::uint8_t& id) const {
        for (std::size_t i = 0; i < keys_.names.size(); ++i)
            if (keys_.names[i] == key) {
                id = static_cast<std::uint8_t>(i);
                return true;
            }
        return false;
    }
    bool seen(std::uint8_t id) const { return (seen_[id / 64] >> (id % 64)) & 1; }

    const FileReader& file_;
    const ProfileDoc::Keys& keys_;
    Piece& out_;
    Piece::Storage& mem_;
    std::size_t extra_ = 4096;
    bool first_ = false;
    std::uint64_t from_ = 0;
    std::size_t limit_ = 0;  // lines starting here with "[" are the next piece's
    std::string& items_;
    std::uint64_t seen_[2] = {0, 0};  // keys the section holds already
    std::string keyScratch_, valueScratch_;
};

// Where the joiner stands: the section the next piece's first items belong to, if any.
struct JoinState {
    bool inSection = false;
    std::uint32_t current = kNone;
};

// The piece into the doc, in order, as the parser would have written each line.
void joinPiece(Piece& p, ProfileDoc& doc, NamePool& pool, JoinState& st) {
    const Piece::Storage& m = p.storage;
    char* const items = p.items;
    doc.adoptBytes(std::move(p.blocks));
    if (st.inSection)
        for (std::size_t i = 0; i < p.inherited; ++i)
            doc.writeName(st.current, p.view(m.raw[i].key), p.view(m.raw[i].value));
    // The pool's table is asked for a few names ahead, so its reads overlap.
    constexpr std::size_t kAhead = 16;
    const std::size_t n = m.sections.size();
    for (std::size_t i = 0; i < n && i < kAhead; ++i)
        pool.prefetch(m.sections[i].hash);
    for (std::size_t i = 0; i < n; ++i) {
        if (i + kAhead < n) pool.prefetch(m.sections[i + kAhead].hash);
        const Piece::Section& s = m.sections[i];
        const std::uint32_t id = pool.internRecent(p.view(s.name), s.hash);
        st.inSection = true;
        st.current = id;
        if (!s.raw) {
            doc.joinSection(id, items + s.itemsAt, static_cast<std::uint32_t>(s.itemsLength));
            continue;
        }
        doc.addSectionOf(id);
        for (std::size_t r = s.rawBegin; r < s.rawEnd; ++r)
            doc.writeName(id, p.view(m.raw[r].key), p.view(m.raw[r].value));
    }
}

}  // namespace

void readProfile(const FileReader& file, ProfileDoc& doc, NamePool& pool, const ReadPieces& pieces,
                 const std::function<void(std::uint64_t)>& progress) {
    const std::uint64_t size = file.size();
    if (size == 0) return;
    const std::uint64_t first =
        std::min<std::uint64_t>(size, std::max<std::size_t>(pieces.firstBytes, 1));
    const std::size_t step = std::max<std::size_t>(pieces.bytes, 1);
    const std::size_t count = 1 + static_cast<std::size_t>((size - first + step - 1) / step);
    const auto begin = [&](std::size_t k) -> std::uint64_t {
        return k == 0 ? 0 : std::min<std::uint64_t>(size, first + (k - 1) * std::uint64_t{step});
    };
    const auto end = [&](std::size_t k) {
        return k == 0 ? first : std::min(size, begin(k) + step);
    };

    JoinState st;
    Spares spares;
    std::uint64_t counted = doc.sectionCount();
    const auto joined = [&](Piece& p) {
        joinPiece(p, doc, pool, st);
        spares.give(p.storage);
        if (!progress) return;
        const std::uint64_t now = doc.sectionCount();
        progress(now - counted);
        counted = now;
    };
    {
        Piece p;
        const ProfileDoc::Keys keys = doc.keys();
        PieceParser(file, 0, end(0), keys, p).run();
        joined(p);
    }
    if (count == 1) return;

    const unsigned cores = usableCores();
    const std::size_t helpers =
        std::min<std::size_t>({pieces.threads, cores > 0 ? cores - 1 : 0, count - 2});
    // Room for each thread's piece and as many parsed ahead, so none waits while one is joined.
    const std::size_t window = 2 * (helpers + 1);
    auto keys = std::make_shared<const ProfileDoc::Keys>(doc.keys());
    OrderedWork<PieceJob, Piece> work(
        static_cast<unsigned>(helpers), window, [&](unsigned, PieceJob& job, Piece& out) {
            spares.take(out.storage);
            PieceParser(file, begin(job.index), end(job.index), *job.keys, out).run();
        });
    std::size_t put = 1;
    const auto putUpTo = [&](std::size_t upTo) {
        upTo = std::min(upTo, count);
        if (put >= upTo) return;
        // Keys a raw section added since: the later pieces encode their items too.
        if (keys->names.size() != doc.keyCount())
            keys = std::make_shared<const ProfileDoc::Keys>(doc.keys());
        for (; put < upTo; ++put)
            work.put(PieceJob{put, keys});
        if (put == count) work.endPuts();
    };
    for (std::size_t k = 1; k < count; ++k) {
        putUpTo(k + window);
        joined(work.next());
    }
}

}  // namespace runtime
