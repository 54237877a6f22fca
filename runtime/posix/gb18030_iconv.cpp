// GB18030 <-> code points through the C library's iconv.
#include <iconv.h>

#include <cerrno>
#include <string>
#include <vector>

#include "runtime/text_codec_internal.h"

namespace runtime {
namespace {

// One iconv descriptor per direction and thread: iconv_t is not shareable.
struct Converters {
    iconv_t toGb = iconv_open("GB18030", "UTF-32LE");
    iconv_t fromGb = iconv_open("UTF-32LE", "GB18030");
    ~Converters() {
        const auto failed = reinterpret_cast<iconv_t>(-1);  // NOLINT: iconv's failure value
        if (toGb != failed) iconv_close(toGb);
        if (fromGb != failed) iconv_close(fromGb);
    }
};

Converters& converters() {
    thread_local Converters c;
    return c;
}

}  // namespace

Text gbFromCodePoints(std::u32string_view cps) {
    Text out;
    if (cps.empty()) return out;
    iconv_t cd = converters().toGb;
    std::vector<char> buf(cps.size() * 4 + 8);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(cps.data()));
    std::size_t inLeft = cps.size() * sizeof(char32_t);
    char* o = buf.data();
    std::size_t oLeft = buf.size();
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &oLeft) != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) {
            std::size_t used = o - buf.data();
            buf.resize(buf.size() * 2);
            o = buf.data() + used;
            oLeft = buf.size() - used;
        } else {
            // Cannot happen for scalar values; keep going rather than lose the rest.
            in += sizeof(char32_t), inLeft -= sizeof(char32_t);
            if (oLeft == 0) continue;
            *o++ = '?', --oLeft;
        }
    }
    out.assign(buf.data(), o - buf.data());
    return out;
}

std::u32string codePointsOfGb(std::string_view gb) {
    std::u32string out;
    if (gb.empty()) return out;
    iconv_t cd = converters().fromGb;
    out.resize(gb.size() + 4);
    char* in = const_cast<char*>(gb.data());
    std::size_t inLeft = gb.size();
    char* o = reinterpret_cast<char*>(out.data());
    std::size_t oLeft = out.size() * sizeof(char32_t);
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &o, &oLeft) != static_cast<std::size_t>(-1)) break;
        if (errno == E2BIG) break;  // never: one code point per input byte at most
        // A byte that is not GB18030 (a garbled file): keep it as an escaped byte.
        auto* cp = reinterpret_cast<char32_t*>(o);
        *cp = kEscapeBase + static_cast<unsigned char>(*in);
        o += sizeof(char32_t), oLeft -= sizeof(char32_t);
        ++in, --inLeft;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    out.resize((o - reinterpret_cast<char*>(out.data())) / sizeof(char32_t));
    return out;
}

}  // namespace runtime
