// Inside the runtime: the text form of a profile file. Lines end in CR LF; "[name]" starts a
// section and "key=value" is an item. In every field "%" is written %25, CR %0D and LF %0A;
// in keys "=" is also %3D and a leading "[" %5B, so any name and value round-trip.
#pragma once

#include <string>
#include <string_view>

namespace runtime {

class ProfileDoc;

// Appends the field to `out`, escaped.
void escapeField(std::string& out, std::string_view field, bool isKey);
// True when escaping leaves the field as it is.
bool isPlainField(std::string_view field, bool isKey);
// The field as it was before escaping; a "%" not followed by two hex digits stands for itself.
std::string unescapeField(std::string_view field);

// Feeds a file's bytes, in chunks of any size, into a document. Parsing is lenient: lines
// that mean nothing are passed over, duplicate sections merge, the last line needs no break.
// The reference that the reads in pieces (profile_read.h) are held to, line by line.
class ProfileParser {
public:
    explicit ProfileParser(ProfileDoc& doc) : doc_(doc) {}
    void feed(std::string_view chunk);
    void finish();

private:
    void parseLine(std::string_view line);

    ProfileDoc& doc_;
    std::string carry_;    // a line split between chunks
    std::string current_;  // the section being read
    bool haveSection_ = false;
};

}  // namespace runtime
