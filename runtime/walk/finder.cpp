/*
 * Turns one folder at a time into a sequence of names. firstView fills current_, either by reading
 * the folder directly or by taking it from the shared ReadAhead, and nextView then moves the
 * cursor pos_ through it. Each new listing also passes through noteListing, whose record of
 * failures builds up over many folders until forget clears it.
 */
#include "runtime/walk/finder.h"

#include <atomic>
#include <string_view>

#include "runtime/walk/listing.h"
#include "runtime/walk/modification_time.h"
#include "runtime/walk/read_ahead.h"

namespace runtime {
namespace {

std::atomic<bool> gForceThreads{false};

}  // namespace

void forceReadAheadThreads(bool on) {
    gForceThreads.store(on);
}

bool readAheadThreadsForced() {
    return gForceThreads.load();
}

Finder::Finder() = default;
Finder::~Finder() {
    close();
}

void Finder::setReadAhead(bool on, bool withTimes) {
    ahead_.reset();
    forget();
    withTimes_ = on && withTimes;
    if (on) {
        ahead_ = std::make_shared<ReadAhead>(withTimes_);
        // Bounds set earlier carry over to the new read-ahead.
        ahead_->setBounds(bounds_);
    }
}

void Finder::shareReadAhead(const Finder& walk) {
    // Copies what walk holds at this moment, so walk must be set up first: with a null ahead_ this
    // finder would read every folder itself.
    ahead_ = walk.ahead_;
    bounds_ = walk.bounds_;
    forget();
    withTimes_ = walk.withTimes_;
}

void Finder::setBounds(const Text& rootPrefix, const Text& ownFolder,
                       const std::vector<Text>& ownNames) {
    bounds_ = makeListingBounds(rootPrefix, ownFolder, ownNames);
    forget();
    if (ahead_) ahead_->setBounds(bounds_);
}

DateTime Finder::time() const {
    if (!current_ || last_ == 0) return DateTime{};
    // last_ is one past the entry's index, so after entry 0 it is 1 and times[0] is read. Without
    // one time per name, the file system is asked below.
    if (current_->times.size() == current_->size()) return current_->times[last_ - 1];
    Text path = dir_;
    path.append(current_->name(last_ - 1));
    return modificationTime(path);
}

std::string_view Finder::firstView(const Text& pattern, int attribute) {
    pos_ = 0;
    last_ = 0;
    std::string_view pat(pattern);
    const std::string_view all(kAllEntries);
    if (pat.ends_with(all)) pat.remove_suffix(all.size());
    dir_.assign(pat);
    const Text& dir = dir_;
    if (!ahead_) {
        current_ = std::make_shared<Listing>();
        readListing(dir, false, bounds_.get(), *current_);
        if (current_->failed) {  // once more: a descriptor may have come free meanwhile
            clearListing(*current_);
            readListing(dir, false, bounds_.get(), *current_);
        }
        noteListing();
        return nextView(attribute);
    }
    // A level walk lists each folder for its folders and for its files.
    const bool forFolders = attribute == kFolderAttribute;
    current_ = ahead_->take(dir, forFolders);
    noteListing();
    // Whichever of the walk and the file lister comes first gives the freed memory back.
    ahead_->trimIfDue();
    if (forFolders && !current_->subfoldersQueued) {  // read here, not by the threads
        current_->subfoldersQueued = true;
        std::vector<Text> subfolders = subfoldersOf(dir, *current_);
        ahead_->submit(subfolders);
    }
    return nextView(attribute);
}

Text Finder::first(const Text& pattern, int attribute) {
    return Text(firstView(pattern, attribute));
}

Text Finder::next(int attribute) {
    return Text(nextView(attribute));
}

void Finder::next(int attribute, Text& name) {
    name.assign(nextView(attribute));
}

std::string_view Finder::nextView(int attribute) {
    if (!current_) return {};
    const bool wantFolders = attribute == kFolderAttribute;
    while (pos_ < current_->size()) {
        // The cursor passes skipped entries for good. With file a, folder b, file c, asking for
        // folders gives b and leaves pos_ at 2; asking for files then gives c, never a.
        std::size_t i = pos_++;
        if (static_cast<bool>(current_->folder[i]) == wantFolders) {
            last_ = i + 1;
            return current_->name(i);
        }
    }
    return {};
}

void Finder::close() {
    current_.reset();
    pos_ = 0;
    last_ = 0;
    ahead_.reset();
    bounds_.reset();
    // Failures go too, so failed() and unread() must be read before closing.
    forget();
    withTimes_ = false;
}

void Finder::noteListing() {
    const Listing& l = *current_;
    // Only the first failure is kept, while unread folders are added each time, repeats included.
    if (l.failed && !failed_) {
        failed_ = true;
        failure_ = {dir_, l.error};
    }
    if (l.unread) unread_.push_back(dir_);
}

void Finder::forget() {
    failed_ = false;
    failure_ = FolderFailure{};
    unread_.clear();
}

}  // namespace runtime
